/*
 * Fills one download panel row from the child controls its skin already holds, and turns the row's
 * clicks into messages posted to the owner window. Init looks the children up once through
 * FindControls, then either marks the row completed or passes the task's state to Update. Later
 * progress messages call Update alone, which rewrites the state text, the bar and the fill width.
 * Delete and retry take the row out of its list before posting, and a double-click opens an
 * installer inside the download folder or the folder itself.
 */
#include "downloads/download_item.h"

#include <algorithm>
#include <cwctype>

#include "downloads/download_task_mgr.h"
#include "downloads/plain_file_name.h"
#include "downloads/soft_task_state.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/box.h"
#include "kit/ui/button.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/progress.h"
#include "platform/fs/fs.h"
#include "platform/process/shell_execute.h"

namespace {

constexpr wchar_t kCompletedText[] = L"已下载";
constexpr wchar_t kOpenToolTip[] = L"双击打开";

// Lowercases each character with towlower, so the extension test below ignores case: "Setup.EXE"
// gives "exe".
std::wstring Lowercase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool IsInstallerPackage(const std::wstring& fileName) {
  const std::wstring extension = Lowercase(GetFileExtension(fileName));
  return extension == L"exe" || extension == L"msi";
}

// A control found under the name but of another type yields nullptr, so every pointer FindControls
// sets may be null and each use checks it.
template <typename T>
T* FindIn(ui::Box* row, const wchar_t* name) {
  return dynamic_cast<T*>(row->FindSubControl(name));
}

}  // namespace

DownloadItem::DownloadItem(HWND owner) : owner_(owner) {}

std::wstring DownloadItem::StateText(std::int32_t state, std::int32_t progress, const std::wstring& speed) {
  switch (static_cast<SoftTaskState>(state)) {
    case SoftTaskState::Downloading:
      return std::to_wstring(progress) + L"%  " + speed;
    case SoftTaskState::Installing:
      return L"安装中";
    case SoftTaskState::Failed:
      return L"下载失败，请重试";
    default:
      return L"正在准备下载";
  }
}

void DownloadItem::FindControls() {
  icon_ = FindSubControl(L"control_img");
  titleLabel_ = FindIn<ui::Label>(this, L"label_title");
  progressBar_ = FindIn<ui::Progress>(this, L"progress");
  deleteButton_ = FindIn<ui::Button>(this, L"btn_del");
  retryButton_ = FindIn<ui::Button>(this, L"btn_retry");
  stateLabel_ = FindIn<ui::Label>(this, L"label_state");
  progressFill_ = FindIn<ui::Label>(this, L"label_progress");
}

void DownloadItem::Init(const std::wstring& iconPath, std::int32_t softId, const std::wstring& title,
                        const std::wstring& fileName, std::int32_t state, const SoftTaskInfo& task, bool completed) {
  fileName_ = fileName;
  title_ = title;
  completed_ = completed;
  FindControls();
  // The retry button starts hidden on every Init; only Update with the Failed state shows it
  // again.
  if (retryButton_) retryButton_->SetVisible(false);
  softId_ = softId;

  if (completed) {
    if (stateLabel_) stateLabel_->SetText(kCompletedText);
    // A completed row never calls Update, so its bar and fill keep whatever the skin gives them.
    AttachDoubleClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnOpenDoubleClick(event); }));
    SetToolTipText(kOpenToolTip);
    if (titleLabel_) titleLabel_->SetText(title_);
  } else {
    Update(state, task.progress, task.speed);
  }

  if (icon_) icon_->SetBkImage(iconPath);
  if (deleteButton_) {
    deleteButton_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnDeleteClick(event); }));
  }
  if (retryButton_) {
    retryButton_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnRetryClick(event); }));
  }
}

void DownloadItem::Update(std::int32_t state, std::int32_t progress, const std::wstring& speed) {
  const std::wstring text = StateText(state, progress, speed);
  // Update only ever shows the retry button; hiding it is left to OnRetryClick.
  if (state == static_cast<std::int32_t>(SoftTaskState::Failed) && retryButton_) retryButton_->SetVisible(true);
  if (progressBar_) progressBar_->SetValue(progress);
  SetProgressFill(progress);
  if (titleLabel_) titleLabel_->SetText(title_);
  if (stateLabel_) stateLabel_->SetText(text);
}

void DownloadItem::SetProgressFill(std::int32_t progress) {
  if (!progressFill_) return;
  // Clamped so an out-of-range value cannot give a negative or overlong fill: progress 150 fills
  // as 100, and -5 as 0.
  const int percent = std::clamp(progress, 0, 100);
  const int rowWidth = GetPos().Width();
  if (rowWidth > 0) {
    // Physical pixels of the row as last laid out: no further scaling.
    const int width = rowWidth * percent / 100;
    // Comparing first skips setting a width that has not changed.
    if (width != progressFill_->GetFixedWidth()) progressFill_->SetFixedWidth(width, false);
    return;
  }
  // The row has no width yet, so the design width is used: 284 * 42 / 100 = 119, compared after
  // ScaleInt because the stored fixed width is in scaled pixels, and passed with true unlike the
  // laid-out case.
  const int designWidth = kAssumedRowWidth * percent / 100;
  if (ui::DpiManager::ScaleInt(designWidth) != progressFill_->GetFixedWidth()) {
    progressFill_->SetFixedWidth(designWidth, true);
  }
}

void DownloadItem::LeaveListAndPost(UINT message) {
  // Removing the row may delete it at once (outside an event): nothing of it is used afterwards.
  const HWND owner = owner_;
  // Cast through a 32-bit unsigned type so a negative id keeps its 32-bit pattern instead of being
  // sign-extended to the width of WPARAM.
  const WPARAM softId = static_cast<WPARAM>(static_cast<std::uint32_t>(softId_));
  if (ui::Box* list = GetParent()) list->Remove(this);
  // Posted only after the removal, so when the owner handles the message the row is already gone
  // from the list.
  kit::PostMessage(owner, message, softId, 0);
}

bool DownloadItem::OnDeleteClick(const ui::EventArgs&) {
  LeaveListAndPost(WM_ZEDAROV_CANCEL_DOWNLOAD);
  return false;
}

bool DownloadItem::OnRetryClick(const ui::EventArgs&) {
  if (retryButton_) retryButton_->SetVisible(false);
  LeaveListAndPost(WM_ZEDAROV_RETRY_DOWNLOAD);
  return false;
}

bool DownloadItem::OnOpenDoubleClick(const ui::EventArgs&) {
  std::wstring folder;
  // Nothing is opened when the default folder cannot be read or is no longer a directory.
  if (!CDownloadTaskMgr::GetDefaultDownloadDir(folder) || !platform::fs::IsDirectory(folder)) return false;
  std::wstring target = folder;
  if (IsInstallerPackage(fileName_)) {
    // A name restored from the list file is joined only when it names a file inside the folder.
    target = JoinPlainFileName(folder, fileName_);
    // An empty result means JoinPlainFileName refused the name, and nothing is opened.
    if (target.empty()) return false;
  }
  platform::ShellExecute(L"open", target, L"", L"", platform::SW_SHOWNORMAL);
  return false;
}
