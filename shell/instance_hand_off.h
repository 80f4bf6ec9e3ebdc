#pragma once
// Handing a start-up text from a second instance to the running user-interface instance.
//
// Links and torrent paths go through the 256-byte area "UrlSharedMemory", page commands (" 1 ...") as a
// posted WM_ZEDAROV_REMOTE_COMMAND, anything else (a finished engine download's id) through
// "GidSharedMemory". A shared-area transfer is announced by a sent WM_ZEDAROV_SHARED_MEMORY and done when
// the receiver has zeroed byte 0. Writers of one area take its lock for the whole transfer, so two second
// instances never overwrite each other; a text found under the lock was left by a writer that is gone and
// is replaced. The writer stops waiting once the receiving window is gone.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/ipc/remote_window.h"

inline constexpr wchar_t kUrlSharedMemory[] = L"UrlSharedMemory";
inline constexpr wchar_t kGidSharedMemory[] = L"GidSharedMemory";
inline constexpr wchar_t kMainWindowClass[] = L"DovuVoziduz";
inline constexpr wchar_t kMainWindowCaption[] = L"澄川软件管家";
inline constexpr std::chrono::milliseconds kHandOffPollInterval{100};

enum class HandOffRoute { kUrlArea, kRemoteCommand, kGidArea };

HandOffRoute ClassifyStartText(std::wstring_view text);

// The writer side of one shared-area transfer (text in the ANSI code page, cut to 255 bytes). Returns when
// the receiver has taken the text, when the receiving window is gone, or when the area cannot be made.
void HandOffToRunningInstance(const platform::ipc::RemoteWindow& window, std::wstring_view areaName,
                              std::wstring_view text);

// The whole second-instance hand-off of a start-up text.
void HandOffStartText(const platform::ipc::RemoteWindow& window, const std::wstring& text);

// The running main window of another process, restored and brought to the front; null when none runs.
platform::ipc::RemoteWindow FindRunningMainWindow();

// Receiver side: the area's text, and the area marked empty; empty when there is no area or no text.
std::wstring TakeHandOffText(std::wstring_view areaName);

// At the start of the user-interface instance: empties both areas when they exist (never creates them), so
// a text of a second instance that died does not linger.
void ClearStaleHandOffTexts();
