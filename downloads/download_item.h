#pragma once
// DownloadItem: one row of the download panel (download_form.h), filled from "cef/download_item.xml". It shows a
// direct download's icon, name and state text, with a fill behind the row as wide as the task's progress. A row
// never acts on a task: what the user asks of it goes to the owner window (the main window) as a posted message,
// and the owner asks the download manager.
//   - delete: the row leaves its list, then WM_ZEDAROV_CANCEL_DOWNLOAD (wParam the soft id);
//   - retry (shown on a failed download only): the row leaves its list, then WM_ZEDAROV_RETRY_DOWNLOAD (soft id);
//   - double-click on a completed row: an installer package (.exe, .msi) in the download folder is opened, any
//     other file shows the folder; nothing when the folder is gone.
// The panel names each row with its soft id in decimal and finds rows by that name.
//
// A progress message changes a row in place: its state text (one line in a label that stretches across the row's
// text column, so a text of any length takes no other room), its bar and its fill (a float, placed alone); the kit
// then repaints the row's place without laying the list out again.

#include <cstdint>
#include <string>

#include "downloads/soft_task_info.h"
#include "kit/ui/list_container_element.h"
#include "kit/win_defs.h"

namespace ui {
class Button;
class Control;
class Label;
class Progress;
}  // namespace ui

class DownloadItem : public ui::ListContainerElement {
 public:
  // The skin file a row is filled from, and the width of a row assumed while it has never been laid out (design
  // pixels).
  static constexpr wchar_t kSkinFile[] = L"cef/download_item.xml";
  static constexpr int kAssumedRowWidth = 284;

  // `owner` receives the row's messages.
  explicit DownloadItem(HWND owner);

  // Fills a row already built from kSkinFile: a completed row shows "已下载" and opens on double-click, a
  // downloading row shows the task's state, progress and speed.
  void Init(const std::wstring& iconPath, std::int32_t softId, const std::wstring& title, const std::wstring& fileName,
            std::int32_t state, const SoftTaskInfo& task, bool completed);
  // State text, progress bar and fill of a downloading row.
  void Update(std::int32_t state, std::int32_t progress, const std::wstring& speed);

  // Event handlers; each returns false, so the event goes no further.
  bool OnDeleteClick(const ui::EventArgs& event);
  bool OnRetryClick(const ui::EventArgs& event);
  bool OnOpenDoubleClick(const ui::EventArgs& event);

  std::int32_t GetSoftId() const { return softId_; }
  bool IsCompleted() const { return completed_; }
  // What a downloading row shows for a state: "42%  512KB/s" while downloading (two spaces), "安装中",
  // "下载失败，请重试", and "正在准备下载" for any other state.
  static std::wstring StateText(std::int32_t state, std::int32_t progress, const std::wstring& speed);


 private:
  void FindControls();
  void SetProgressFill(std::int32_t progress);
  // Takes the row out of its list (deleted once the current event is over) and posts `message` to the owner.
  void LeaveListAndPost(UINT message);

  HWND owner_ = nullptr;
  std::wstring title_;
  std::wstring fileName_;
  std::int32_t softId_ = 0;
  bool completed_ = false;
  ui::Control* icon_ = nullptr;
  ui::Label* titleLabel_ = nullptr;
  ui::Progress* progressBar_ = nullptr;
  ui::Button* deleteButton_ = nullptr;
  ui::Button* retryButton_ = nullptr;
  ui::Label* stateLabel_ = nullptr;
  ui::Label* progressFill_ = nullptr;
};
