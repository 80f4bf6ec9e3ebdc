#pragma once
// The WM_ZEDAROV_ family: messages that managers, worker threads, rows and pop-ups send to the main window
// (and to a few forms). P = posted, S = sent. A "heap text" is a std::wstring the sender makes with
// kit::MakeHeapText and hands to kit::PostMessage, never touching it again. The kit owns it until the handler
// has returned and then frees it: the handler reads it through wParam during the call, and one that keeps it
// longer takes it with kit::TakeHeapText. A handler never deletes wParam itself. When the post fails or the window
// goes with the message queued, the kit frees the text too.

#include <cstdint>

#include "kit/win_defs.h"

// P, CDownLoadTask: wParam heap text (progress JSON).
inline constexpr UINT WM_ZEDAROV_DOWNLOAD_PROGRESS = WM_USER + 100;
// P, CSearchTaskMgr: wParam heap text (search reply JSON); receiver SearchListForm.
inline constexpr UINT WM_ZEDAROV_SEARCH_RESULT = WM_USER + 101;
// S, uninstall worker once per entry: wParam points to an UninstallEntry valid during the call.
inline constexpr UINT WM_ZEDAROV_UNINSTALL_ENTRY = WM_USER + 102;
// P, hot-software and search-list rows: wParam software id, lParam 1 asks for the install view.
inline constexpr UINT WM_ZEDAROV_OPEN_SOFT_PAGE = WM_USER + 105;
// P, page function "cancelinstall" and download-panel rows: wParam software id.
inline constexpr UINT WM_ZEDAROV_CANCEL_DOWNLOAD = WM_USER + 108;
// P, CDownloadTaskMgr: wParam number of running downloads.
inline constexpr UINT WM_ZEDAROV_DOWNLOAD_COUNT = WM_USER + 109;
// S from rows with lParam 0 (wParam: the sender's text, valid during the call); P from CHotWordCfgMgr with
// lParam 1 (wParam: the manager's "word;hint" text, living as long as the manager).
inline constexpr UINT WM_ZEDAROV_SET_SEARCH_TEXT = WM_USER + 111;
// P, hot-word row.
inline constexpr UINT WM_ZEDAROV_RUN_SEARCH = WM_USER + 112;
// S, uninstall row buttons: wParam entry index.
inline constexpr UINT WM_ZEDAROV_UNINSTALL_SOFT = WM_USER + 113;
// S, uninstall and clean tasks: wParam entry index, lParam 1 success / 0 failure.
inline constexpr UINT WM_ZEDAROV_UNINSTALL_RESULT = WM_USER + 114;
// S, uninstall worker after each scan.
inline constexpr UINT WM_ZEDAROV_UNINSTALL_SCAN_DONE = WM_USER + 115;
// P, search-list row on mouse move: wParam row index; receiver SearchListForm.
inline constexpr UINT WM_ZEDAROV_SEARCH_ITEM_HOVER = WM_USER + 116;
// P, main menu item and download panel's settings button.
inline constexpr UINT WM_ZEDAROV_SHOW_SETTINGS = WM_USER + 117;
// P, main menu item.
inline constexpr UINT WM_ZEDAROV_SHOW_ABOUT = WM_USER + 118;
// P, a second instance: wParam page command (RemotePage), lParam software id given with "-download" or 0.
inline constexpr UINT WM_ZEDAROV_REMOTE_COMMAND = WM_USER + 119;
// No sender: returns the search box to its idle state.
inline constexpr UINT WM_ZEDAROV_CLOSE_SEARCH_POPUP = WM_USER + 120;
// P, QDownloadIconMgr to the asking window: wParam software or image id, lParam the asker's tag.
inline constexpr UINT WM_ZEDAROV_ICON_READY = WM_USER + 121;
// P, carousel arrows to the image window: wParam 1 previous, 2 next.
inline constexpr UINT WM_ZEDAROV_SWIPER_TURN = WM_USER + 122;
// S, uninstall row tip button: wParam entry index.
inline constexpr UINT WM_ZEDAROV_UNINSTALL_TIP = WM_USER + 123;
// S, the main window itself from timer 2.
inline constexpr UINT WM_ZEDAROV_SHOW_SEARCH_LIST = WM_USER + 124;
// S, question row click: wParam points to the CQuestionItemUI row; receiver FeedbackForm.
inline constexpr UINT WM_ZEDAROV_QUESTION_TOGGLED = WM_USER + 125;
// P, category fetch thread: wParam heap text (category JSON); receiver FeedbackForm.
inline constexpr UINT WM_ZEDAROV_QUESTION_CATEGORIES = WM_USER + 126;
// P, question fetch thread: wParam heap text (question JSON); receiver FeedbackForm.
inline constexpr UINT WM_ZEDAROV_QUESTION_LIST = WM_USER + 127;
// S, a second instance's hand-off: wParam HandOffArea (1 "UrlSharedMemory", 2 "GidSharedMemory").
inline constexpr UINT WM_ZEDAROV_SHARED_MEMORY = WM_USER + 128;
// P, download-panel row retry: wParam software id.
inline constexpr UINT WM_ZEDAROV_RETRY_DOWNLOAD = WM_USER + 129;
// P, CDownLoadTask on a failed transfer: wParam software id.
inline constexpr UINT WM_ZEDAROV_DOWNLOAD_FAILED = WM_USER + 130;
// P, download panel's folder button.
inline constexpr UINT WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER = WM_USER + 131;
// P, feedback upload thread; receiver FeedbackForm.
inline constexpr UINT WM_ZEDAROV_FEEDBACK_SENT = WM_USER + 1000;
// P, carousel loading thread every 40 ms: wParam progress value; receiver SwiperForm.
inline constexpr UINT WM_ZEDAROV_SWIPER_TICK = WM_USER + 1001;

// Registered by name at start-up and kept process-wide as WM_ZEDAROV_INSTALLED_CHANGED; broadcast by
// CInstallZedaRov after a scan:
// lParam 1 background scan, 0 update rescan.
inline constexpr wchar_t kInstalledChangedMessageName[] = L"uninstall_{DEF086FB-AFC7-4481-B303-6304A630A31B}";

// wParam of WM_ZEDAROV_REMOTE_COMMAND: the "-page" value of a second instance's command line.
enum class RemotePage : WPARAM { kNone = 0, kUninstall = 1, kUpdate = 2, kZqrCleanDesk = 3, kPopAd = 4 };

// wParam of WM_ZEDAROV_SHARED_MEMORY: the area that holds the text.
enum class HandOffArea : WPARAM { kUrl = 1, kGid = 2 };

// The number RegisterWindowMessage gave kInstalledChangedMessageName, fixed before main runs.
extern const UINT WM_ZEDAROV_INSTALLED_CHANGED;
