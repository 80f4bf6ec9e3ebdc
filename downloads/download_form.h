#pragma once
// DownloadForm: the download panel, a small pop-up under the main window's download button that lists the direct
// downloads on two tabs, "正在下载" (the manager's downloading list) and "已下载" (its completed list), one
// DownloadItem row per task. It closes as soon as it loses the focus. The panel never changes a task itself: its
// rows and buttons post to the owner window (the main window), which acts on the download manager.
//
// How the main window uses it:
//   - Open, on a click of the download button, when DownloadForm::Find() gives none:
//       auto* panel = new DownloadForm(mainHwnd, anchorX, anchorY);   // the kit owns it once created
//       panel->Create(mainHwnd, L"Download", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
//       panel->ShowAtPoint();
//     When one exists, bring that one to the front instead.
//   - Reach it only through DownloadForm::Find(), never through a kept pointer (the kit deletes the panel once it
//     has closed; it shares its class and window text with the download dialog, so a lookup by class and text
//     alone may find the dialog instead):
//       WM_ZEDAROV_DOWNLOAD_PROGRESS: after the manager's UpdateState, when Find() gives a visible panel,
//         UpdateProgress(text);
//       WM_ZEDAROV_CANCEL_DOWNLOAD: after the manager's RemoveTask, RemoveTaskInfo(softId) on a visible panel;
//       WM_ZEDAROV_RETRY_DOWNLOAD: after the task is queued again, RefreshList(false) on a visible panel.
//   - At close with direct downloads running and the user's Yes: DownloadForm::CancelAllTasks() (no panel needed).
// Messages the panel and its rows post to the owner: WM_ZEDAROV_CANCEL_DOWNLOAD and WM_ZEDAROV_RETRY_DOWNLOAD
// (wParam the soft id), WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER and WM_ZEDAROV_SHOW_SETTINGS (no parameters).
//
// Rows move while the user aims at them: a finished task's row goes and the rows below it move up. A press on the
// list goes to the row the screen showed under the pointer (at the same place within it), however the rows moved
// since that picture, and its release to the same row: a click acts on the row that was under the pointer when the
// button went down. A press on a row that has gone since, or where the screen showed no row, does nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "downloads/soft_task_info.h"
#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

class CDownloadTaskMgr;
class DownloadItem;
class QDownloadIconMgr;

namespace ui {
class Box;
class ListBox;
class Option;
}  // namespace ui

class DownloadForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"Download";
  static constexpr wchar_t kWindowText[] = L"Download";
  // The tab row's picture for each tab.
  static constexpr wchar_t kDownloadingTabImage[] = L"./skin/images/tab_downloading.png";
  static constexpr wchar_t kCompletedTabImage[] = L"./skin/images/tab_downloadfinish.png";

  // `owner` receives the panel's messages; the anchor is the screen point the panel hangs from. The download
  // manager and the icon cache are the process-wide ones unless given (tests give their own; they must outlive
  // the panel).
  DownloadForm(HWND owner, int anchorX, int anchorY, CDownloadTaskMgr* manager = nullptr,
               QDownloadIconMgr* icons = nullptr);
  ~DownloadForm() override;

  // The open panel, if any; never the download dialog.
  static DownloadForm* Find();

  // Sizes the panel to its content, hangs it one pixel below the anchor, keeps it inside the work area of the
  // anchor's monitor and shows it in front.
  void ShowAtPoint();
  // Rebuilds the rows from the manager's completed or downloading list and shows that tab.
  void RefreshList(bool completed);
  // Applies one progress text to its row on the downloading tab: a state of 0 or 3 removes the row, any other
  // updates it. False when the text does not parse or names no task or row shown.
  bool UpdateProgress(const std::wstring& progressText);
  // Forgets a task the owner cancelled, so later progress for it finds nothing.
  void RemoveTaskInfo(std::int32_t softId);
  // Cancels every task of the downloading list, deleting their partial files.
  static void CancelAllTasks();
  static void CancelAllTasks(CDownloadTaskMgr& manager);

  bool IsShowingCompleted() const { return showingCompleted_; }
  const std::vector<SoftTaskInfo>& Snapshot() const { return snapshot_; }

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"download.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaintShown() override;

 private:
  // A row as the screen shows it.
  struct ShownRow {
    std::int32_t softId;
    ui::UiRect rect;
  };
  // Where a press at `point` goes: the same place of the row shown there, as that row lies now; nothing for a row
  // that has gone or a spot the screen showed empty where a row lies now.
  std::optional<ui::CPoint> PressPoint(ui::CPoint point);
  // Where the release of the held press goes: moved as its row moved since the press.
  ui::CPoint ReleasePoint(ui::CPoint point);
  DownloadItem* RowAt(ui::CPoint point) const;

  bool OnClick(const ui::EventArgs& event);
  void ShowTab(bool completed);
  DownloadItem* FindRow(std::int32_t softId) const;
  void RemoveFromSnapshot(std::int32_t softId);
  CDownloadTaskMgr& Manager() const;
  QDownloadIconMgr& Icons() const;

  int anchorX_;
  int anchorY_;
  // 0x04: the top edge one pixel below the anchor; 0x20: kept inside the monitor's work area.
  std::uint32_t alignment_ = 0x24;
  std::vector<SoftTaskInfo> snapshot_;
  bool showingCompleted_ = false;
  CDownloadTaskMgr* manager_;
  QDownloadIconMgr* icons_;
  ui::ListBox* list_ = nullptr;
  ui::Option* downloadingOption_ = nullptr;
  ui::Option* completedOption_ = nullptr;
  ui::Control* folderButton_ = nullptr;
  ui::Box* tabBox_ = nullptr;
  HWND ownHwnd_ = nullptr;
  HWND ownerHwnd_ = nullptr;
  // The list and its rows as last put on the screen (nothing before the first paint), and the row a held press went
  // to, as shown then.
  std::optional<ui::UiRect> shownList_;
  std::vector<ShownRow> shownRows_;
  std::optional<ShownRow> pressed_;
};
