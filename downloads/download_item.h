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
// Every progress message makes the kit lay the whole panel out again. A row whose content has not changed since it
// was last laid out, and that is given the same place, keeps its layout: its size estimate and the places of its
// parts stay as they were, so a few hundred rows cost only the few that changed. Everything that changes a row's
// layout (its texts, its fill, which buttons show) goes through the operations below, which mark it.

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

  ui::UiSize EstimateSize(ui::UiSize available) override;
  void SetPos(const ui::UiRect& rect) override;

 private:
  void FindControls();
  void SetProgressFill(std::int32_t progress);
  // Takes the row out of its list (deleted once the current event is over) and posts `message` to the owner.
  void LeaveListAndPost(UINT message);
  void LayoutChanged() { ++layoutVersion_; }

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

  // The layout as last computed: the version of the content it was computed for.
  std::uint64_t layoutVersion_ = 1;
  std::uint64_t arrangedVersion_ = 0;
  std::uint64_t estimatedVersion_ = 0;
  ui::UiSize estimatedFor_;
  ui::UiSize estimated_;
};
