/*
 * Shows the download tasks in a popup with two tabs, downloading and completed. Each tab is
 * rebuilt from a snapshot copied from the task manager, with one DownloadItem row per task, named
 * by its decimal soft id. Progress texts update, reset or remove the matching row while the
 * downloading tab shows. Left presses and releases are mapped from where rows lay at the last
 * paint to where they lie now, so a click lands on the row the user saw even after the list
 * changed. The window closes when it loses focus and is placed at its anchor, optionally kept
 * inside the monitor's work area.
 */
#include "downloads/download_form.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "downloads/download_item.h"
#include "downloads/download_row_label.h"
#include "downloads/download_task_mgr.h"
#include "downloads/form_lookup.h"
#include "downloads/q_download_icon_mgr.h"
#include "downloads/soft_task_state.h"
#include "foundation/messages/window_messages.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/list_box.h"
#include "kit/ui/option.h"
#include "kit/windows/screen.h"
#include "platform/trace/trace.h"

namespace {

// Bits of alignment_ read by ShowAtPoint. One puts the window a pixel below the anchor, and the
// other keeps it inside the work area.
constexpr std::uint32_t kBelowAnchor = 0x04;
constexpr std::uint32_t kInsideWorkArea = 0x20;

// One axis of the placement: `start` is where the content begins, `length` its length.
int KeepInside(int start, int length, int low, int high) {
  if (start < low) return low;
  if (start + length > high) return high - length;
  return start;
}

// A point of a row that lay at `from`, where that row lies now (`to`).
ui::CPoint Moved(ui::CPoint point, const ui::UiRect& from, const ui::UiRect& to) {
  // Example: a row painted at (10,40) now lies at (10,100). A press at (25,50) becomes (25,110),
  // the same spot on that row.
  return {point.x + to.left - from.left, point.y + to.top - from.top};
}

}  // namespace

DownloadForm::DownloadForm(HWND owner, int anchorX, int anchorY, CDownloadTaskMgr* manager, QDownloadIconMgr* icons)
    : anchorX_(anchorX), anchorY_(anchorY), manager_(manager), icons_(icons), ownerHwnd_(owner) {}

DownloadForm::~DownloadForm() = default;

DownloadForm* DownloadForm::Find() { return FindNewestForm<DownloadForm>(kClassName); }

// Without a manager or icon manager given, the form uses the singletons.
CDownloadTaskMgr& DownloadForm::Manager() const { return manager_ ? *manager_ : CDownloadTaskMgr::GetInstance(); }

QDownloadIconMgr& DownloadForm::Icons() const { return icons_ ? *icons_ : QDownloadIconMgr::GetInstance(); }

void DownloadForm::InitWindow() {
  // Cached so that WM_KILLFOCUS can post its close to this window.
  ownHwnd_ = GetHWND();
  if (ui::Box* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
  // These names must match the skin and OnClick, with spellings such as downlaod_now kept as they
  // stand. A control that is not found stays null, and each use checks for that.
  list_ = dynamic_cast<ui::ListBox*>(FindControl(L"list"));
  downloadingOption_ = dynamic_cast<ui::Option*>(FindControl(L"downlaod_now"));
  completedOption_ = dynamic_cast<ui::Option*>(FindControl(L"download_complete"));
  folderButton_ = FindControl(L"btn_download_path");
  tabBox_ = dynamic_cast<ui::Box*>(FindControl(L"box_download"));
  for (ui::Control* control : {static_cast<ui::Control*>(downloadingOption_),
                               static_cast<ui::Control*>(completedOption_), folderButton_}) {
    if (control) control->SetCursorType(ui::CursorType::kHand);
  }
  // The form opens on the downloading tab.
  RefreshList(false);
}

LRESULT DownloadForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KILLFOCUS:
      // The close is posted, so it happens after the focus message returns.
      kit::PostMessage(ownHwnd_, WM_CLOSE, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press the mapping drops is swallowed and never reaches the base window.
      const std::optional<ui::CPoint> at = PressPoint(ui::PointFromLParam(lParam));
      if (!at) return 0;
      return WindowImplBase::HandleMessage(message, wParam, ui::PointToLParam(*at));
    }
    case WM_LBUTTONUP:
      return WindowImplBase::HandleMessage(message, wParam,
                                           ui::PointToLParam(ReleasePoint(ui::PointFromLParam(lParam))));
    // Right-button and context-menu messages never reach the base handler.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return 0;
    default:
      return WindowImplBase::HandleMessage(message, wParam, lParam);
  }
}

// Records the list's rect and each visible row's soft id and rect as painted. PressPoint maps
// presses against this record.
void DownloadForm::OnPaintShown() {
  shownRows_.clear();
  shownList_.reset();
  if (!list_) return;
  shownList_ = list_->GetPos();
  for (std::size_t i = 0; i < list_->GetCount(); ++i) {
    auto* row = dynamic_cast<DownloadItem*>(list_->GetItemAt(i));
    if (row && row->IsVisible()) shownRows_.push_back({row->GetSoftId(), row->GetPos()});
  }
}

DownloadItem* DownloadForm::RowAt(ui::CPoint point) const {
  for (std::size_t i = 0; list_ && i < list_->GetCount(); ++i) {
    auto* row = dynamic_cast<DownloadItem*>(list_->GetItemAt(i));
    if (row && row->IsVisible() && row->GetPos().Contains(point)) return row;
  }
  return nullptr;
}

std::optional<ui::CPoint> DownloadForm::PressPoint(ui::CPoint point) {
  pressed_.reset();
  if (!shownList_ || !list_) return point;
  // A pending layout runs first so that GetPos below gives where the rows lie now.
  if (NeedsArrange()) ArrangeNow();
  // A point outside both the painted and the current list, such as a tab or a button, passes
  // unchanged.
  if (!shownList_->Contains(point) && !list_->GetPos().Contains(point)) return point;
  const auto shown = std::find_if(shownRows_.begin(), shownRows_.end(), [&](const ShownRow& row) {
    return row.rect.Contains(point) && shownList_->Contains(point);
  });
  // When no painted row holds the point, the press is dropped if a row lies there now, since the
  // user did not see that row. Otherwise it passes unchanged.
  if (shown == shownRows_.end()) {
    if (RowAt(point)) return std::nullopt;
    return point;
  }
  const DownloadItem* row = FindRow(shown->softId);
  // The row under the press was removed or hidden since the paint, so the press is dropped rather
  // than hitting another row.
  if (!row || !row->IsVisible()) return std::nullopt;
  pressed_ = *shown;
  return Moved(point, shown->rect, row->GetPos());
}

ui::CPoint DownloadForm::ReleasePoint(ui::CPoint point) {
  // exchange clears the stored press, so each press maps at most one release.
  const std::optional<ShownRow> press = std::exchange(pressed_, std::nullopt);
  if (!press) return point;
  if (NeedsArrange()) ArrangeNow();
  const DownloadItem* row = FindRow(press->softId);
  // The release moves by the same offset as its press, so both land on the same row. When that row
  // is gone, the release passes unchanged.
  return row ? Moved(point, press->rect, row->GetPos()) : point;
}

bool DownloadForm::OnClick(const ui::EventArgs& event) {
  // Every click is reported as handled.
  if (!event.pSender) return true;
  const std::wstring& name = event.pSender->GetName();
  if (name == L"downlaod_now") {
    RefreshList(false);
  } else if (name == L"download_complete") {
    RefreshList(true);
  } else if (name == L"btn_download_path") {
    // The owner opens the folder and the settings; the form only posts the request.
    kit::PostMessage(ownerHwnd_, WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER, 0, 0);
  } else if (name == L"settingbtn") {
    kit::PostMessage(ownerHwnd_, WM_ZEDAROV_SHOW_SETTINGS, 0, 0);
  }
  return true;
}

void DownloadForm::ShowTab(bool completed) {
  showingCompleted_ = completed;
  if (tabBox_) tabBox_->SetBkImage(completed ? kCompletedTabImage : kDownloadingTabImage);
  // A rebuild the owner asks for shows its tab as selected too.
  ui::Option* option = completed ? completedOption_ : downloadingOption_;
  if (option && !option->IsSelected()) option->Selected(true, false);
}

void DownloadForm::RefreshList(bool completed) {
  // The old snapshot and rows are cleared before the copy, so the form never mixes two lists.
  snapshot_.clear();
  if (list_) list_->RemoveAll();
  snapshot_ = completed ? Manager().CopyCompletedList() : Manager().CopyDownloadingList();
  ShowTab(completed);
  if (!list_) return;
  for (const SoftTaskInfo& task : snapshot_) {
    auto row = std::make_unique<DownloadItem>(ownerHwnd_);
    // A row whose skin cannot be filled is skipped, but its task stays in the snapshot. Progress
    // for that task then finds no row and is refused.
    if (!ui::GlobalManager::FillBoxWithCache(row.get(), DownloadItem::kSkinFile, DownloadRowLabel::CreateControl)) {
      continue;
    }
    const std::wstring icon = Icons().GetSoftIconPath(task.softId);
    // The row's name is its soft id in decimal, which is how FindRow finds it.
    row->SetName(std::to_wstring(task.softId));
    row->Init(icon, task.softId, task.softName, task.fileName, task.state, task, completed);
    // The list takes ownership of the row.
    list_->Add(row.release());
  }
}

// Returns the first row with that name, so with two tasks of one soft id only the first row is
// found.
DownloadItem* DownloadForm::FindRow(std::int32_t softId) const {
  if (!list_) return nullptr;
  const std::wstring name = std::to_wstring(softId);
  for (std::size_t i = 0; i < list_->GetCount(); ++i) {
    auto* row = dynamic_cast<DownloadItem*>(list_->GetItemAt(i));
    if (row && row->GetName() == name) return row;
  }
  return nullptr;
}

void DownloadForm::RemoveFromSnapshot(std::int32_t softId) {
  const auto found = std::find_if(snapshot_.begin(), snapshot_.end(),
                                  [softId](const SoftTaskInfo& task) { return task.softId == softId; });
  if (found != snapshot_.end()) snapshot_.erase(found);
}

// Reads softid, progress, state and speed from a progress text. Returns false when the completed
// tab shows, the text does not parse, or the soft id has no snapshot entry or no row.
bool DownloadForm::UpdateProgress(const std::wstring& progressText) {
  // Progress belongs to downloading rows: a completed row of the same soft id (an earlier download of the same
  // software) is not a downloading one.
  if (showingCompleted_) return false;
  VqJsonEx::Document document;
  if (!document.Parse(progressText)) return false;
  const std::int32_t softId = document.Find(L"softid").GetInt();
  const std::int32_t progress = document.Find(L"progress").GetInt();
  const std::int32_t state = document.Find(L"state").GetInt();
  const std::wstring speed = document.Find(L"speed").GetString();

  const bool listed = std::any_of(snapshot_.begin(), snapshot_.end(),
                                  [softId](const SoftTaskInfo& task) { return task.softId == softId; });
  if (!listed) {
    platform::OutputDebugString(L"\r\n info is not find \r\n");
    return false;
  }
  DownloadItem* row = FindRow(softId);
  if (!row) {
    platform::OutputDebugString(L"\r\n not find item \r\n");
    return false;
  }
  // None and Installed end the task for this tab, so its row and snapshot entry both go. Failed
  // keeps the row with progress 0 and no speed. Any other state shows the posted progress and
  // speed.
  switch (static_cast<SoftTaskState>(state)) {
    case SoftTaskState::None:
    case SoftTaskState::Installed:
      list_->Remove(row);
      RemoveFromSnapshot(softId);
      break;
    case SoftTaskState::Failed:
      row->Update(state, 0, L"");
      break;
    default:
      row->Update(state, progress, speed);
      break;
  }
  return true;
}

void DownloadForm::RemoveTaskInfo(std::int32_t softId) {
  RemoveFromSnapshot(softId);
  // The manager dropped the task from both lists: whichever tab shows it, its row goes too.
  if (DownloadItem* row = FindRow(softId)) list_->Remove(row);
}

void DownloadForm::ShowAtPoint() {
  const ui::UiRect work = ui::GetMonitorWorkArea(ui::CPoint{anchorX_, anchorY_});
  const ui::UiSize size = EstimateOuterSize({work.Width(), work.Height()});
  // The shadow margins lie outside the visible content and are zero without a shadow.
  const ui::UiMargin margins = IsShadowAttached() ? GetShadowCorner() : ui::UiMargin{};
  const int innerWidth = size.cx - margins.left - margins.right;
  const int innerHeight = size.cy - margins.top - margins.bottom;

  int x = anchorX_;
  int y = (alignment_ & kBelowAnchor) ? anchorY_ + 1 : anchorY_;
  // Example: work area bottom 1040, anchor y 900, content 300 high, top shadow 10. The content top
  // at 910 would end at 1210, so it moves to 740 and the window top to 730.
  if (alignment_ & kInsideWorkArea) {
    x = KeepInside(x, innerWidth, work.left, work.right);
    // The window's top is at y, its content one shadow band lower: that content is what stays inside.
    y = KeepInside(y + margins.top, innerHeight, work.top, work.bottom) - margins.top;
  }
  // The window is shifted left by the shadow, so its content, not its shadow, starts at x.
  SetWindowPos(HWND_TOPMOST, x - margins.left, y, size.cx, size.cy, SWP_SHOWWINDOW);
  ui::SetForegroundWindow(GetHWND());
}

// Uses the singleton, not the form's own manager.
void DownloadForm::CancelAllTasks() { CancelAllTasks(CDownloadTaskMgr::GetInstance()); }

void DownloadForm::CancelAllTasks(CDownloadTaskMgr& manager) {
  // The list is copied first, so RemoveTask can change the manager's lists while this loop walks
  // the copy.
  std::vector<SoftTaskInfo> downloading = manager.CopyDownloadingList();
  for (const SoftTaskInfo& task : downloading) manager.RemoveTask(task.softId);
  downloading.clear();
}
