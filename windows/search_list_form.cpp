/*
 * Runs the search pop-up. InitWindow restarts the shared CSearchTaskMgr worker, aims it at this
 * window and queues the first keyword. Replies come back as WM_ZEDAROV_SEARCH_RESULT with a heap
 * text in wParam and a search number in lParam. Only the newest search's reply reaches
 * ShowResults, which parses it, logs a usage event, keeps at most kMaxRows records, asks for
 * missing icons and rebuilds the rows. Selecting a row tells the owner window through two
 * messages, and every close is a posted WM_CLOSE.
 */
#include "windows/search_list_form.h"

#include <utility>

#include "downloads/q_download_icon_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/list_box.h"
#include "kit/windows/screen.h"
#include "platform/fs/fs.h"
#include "service/client_service.h"
#include "service/usage_events.h"
#include "windows/search_reply.h"
#include "windows/search_task_mgr.h"
#include "windows/searchlist_item.h"
#include "windows/show_at_anchor.h"

SearchListForm::SearchListForm(ui::CPoint anchor, int flags, HWND owner, std::wstring keyword)
    : anchor_(anchor), flags_(flags), owner_(owner), keyword_(std::move(keyword)) {}

// The worker is stopped by the handle saved in InitWindow. A worker already aimed at a newer
// pop-up is therefore left running, as the test of a pop-up opened right after another expects.
SearchListForm::~SearchListForm() { CSearchTaskMgr::GetInstance().StopWorkerFor(own_); }

void SearchListForm::InitWindow() {
  own_ = GetHWND();
  CSearchTaskMgr& searches = CSearchTaskMgr::GetInstance();
  // The worker is restarted before it is aimed and fed, so the first keyword is searched for this
  // window.
  searches.RestartWorker();
  searches.SetTargetWindow(own_);
  searches.QueueSearch(keyword_.c_str());
  list_search_ = dynamic_cast<ui::ListBox*>(FindControl(L"list_search"));
  if (list_search_) {
    list_search_->AttachSelect(ToWeakCallback([this](const ui::EventArgs& args) { return OnItemSelected(args); }));
  }
}

LRESULT SearchListForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW) {
    // Shown while the main window is in front (the user is typing there): the pop-up takes the front.
    if (wParam && ui::GetForegroundWindow() == owner_) ShowWindow(true, true);
  } else if (message == WM_ZEDAROV_SEARCH_RESULT) {
    // The text is taken before the staleness check, so its heap copy is released whether the reply
    // is shown or dropped.
    kit::HeapText reply = kit::TakeHeapText(wParam);
    // Posted just before a newer keyword was queued: it answers a question no longer asked.
    if (CSearchTaskMgr::GetInstance().IsLatestSearch(static_cast<std::uint64_t>(lParam))) ShowResults(std::move(reply));
    // Returning here keeps the base window from also handling the message.
    return 1;
  } else if (message == WM_ZEDAROV_SEARCH_ITEM_HOVER) {
    ShowHoveredRowButton(static_cast<int>(wParam));
    return 1;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void SearchListForm::ShowResults(kit::HeapText reply) {
  records_.clear();
  // A null reply clears only records_. The list is not touched, so the rows already shown stay, as
  // the test of a failing portal expects.
  if (!reply) return;
  const std::wstring text = std::move(*reply);
  reply.reset();
  if (text.empty()) {
    PostClose();
    return;
  }
  const SearchReply parsed = ReadSearchReply(text);
  // The usage event is logged for every non-empty reply, before its shape is checked, so even
  // replies that close the pop-up are counted.
  service::CClientService::Instance().ReportLog(service::ReportEventType::kClick, service::ReportEventId::kSearch,
                                                service::MakeSearchEventDetail(parsed.keyword, parsed.totalCount),
                                                false);
  // A parsed object whose softwares give no usable result passes this check; FillList closes the
  // pop-up for that case.
  if (!parsed.isObject || !parsed.hasSoftwares) {
    PostClose();
    return;
  }
  records_ = parsed.results;
  // A reply of 5000 results is cut to 6, so at most six icons are queued and the window is 6 * 60
  // + 35 = 395 design units tall.
  if (records_.size() > kMaxRows) records_.resize(kMaxRows);
  QueueMissingIcons();
  FillList();
}

void SearchListForm::SetKeyword(std::wstring keyword) {
  if (keyword == keyword_) return;
  keyword_ = std::move(keyword);
  RemoveRows();
}

void SearchListForm::RemoveRows() {
  records_.clear();
  if (!list_search_ || list_search_->GetCount() == 0) return;
  list_search_->RemoveAll();
  Resize(kWidth, kHeaderHeight);
}

void SearchListForm::QueueMissingIcons() const {
  QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  for (const SoftTaskInfo& record : records_) {
    // Records without an id or a logo keep the default icon, and no download is asked for them.
    if (record.softId == 0 || record.logo.empty()) continue;
    const std::wstring cached = icons.IconCacheFolder() + std::to_wstring(record.softId) + L".png";
    if (!platform::fs::PathFileExists(cached)) {
      // The download is tagged kIconNotifyValue and reports to owner_, which then calls
      // OnSoftIconReady on this pop-up.
      icons.DownloadSoftIcon(record.logo, record.softId, kIconNotifyValue, owner_);
    }
  }
}

void SearchListForm::FillList() {
  if (!list_search_) return;
  // The old rows go first, so a second reply replaces the list rather than adding to it.
  list_search_->RemoveAll();
  if (records_.empty()) {
    PostClose();
    return;
  }
  const QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const SoftTaskInfo& record = records_[i];
    auto* row = new SearchlistItem(owner_, own_);
    ui::GlobalManager::FillBoxWithCache(row, SearchlistItem::kSkinFile);
    row->InitItem(static_cast<int>(i), record.softId, icons.GetSoftIconPath(record.softId), record.softName);
    list_search_->Add(row);
  }
  // Two rows give 60 * 2 + 35 = 155 design units of height.
  Resize(kWidth, kRowHeight * static_cast<int>(records_.size()) + kHeaderHeight);
}

bool SearchListForm::OnItemSelected(const ui::EventArgs& args) {
  if (!list_search_) return true;
  // The select event carries the selected row's index in wParam.
  auto* row = dynamic_cast<SearchlistItem*>(list_search_->GetItemAt(static_cast<std::size_t>(args.wParam)));
  if (!row) return true;
  const std::wstring name = row->GetSoftName();
  // The id is converted through uint32 so that a negative id is not sign-extended into WPARAM.
  const WPARAM softId = static_cast<WPARAM>(static_cast<std::uint32_t>(row->GetSoftId()));
  // Sent, not posted, because name lives in this frame: the owner must read it before SendMessage
  // returns.
  kit::SendMessage(owner_, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&name), 0);
  // This is posted after the text has been set, so the page opens with the search box already
  // showing the name.
  kit::PostMessage(owner_, WM_ZEDAROV_OPEN_SOFT_PAGE, softId, 0);
  return true;
}

void SearchListForm::ShowAtAnchor() { ::ShowAtAnchor(*this, anchor_, flags_); }

void SearchListForm::OnSoftIconReady(std::int32_t softId) {
  if (!list_search_) return;
  const std::wstring icon = QDownloadIconMgr::GetInstance().GetSoftIconPath(softId);
  for (std::size_t i = 0; i < list_search_->GetCount(); ++i) {
    auto* row = dynamic_cast<SearchlistItem*>(list_search_->GetItemAt(i));
    if (row && row->GetSoftId() == softId) row->SetIcon(icon);
  }
}

void SearchListForm::ShowHoveredRowButton(int index) {
  if (!list_search_) return;
  for (std::size_t i = 0; i < list_search_->GetCount(); ++i) {
    if (auto* row = dynamic_cast<SearchlistItem*>(list_search_->GetItemAt(i))) {
      // Only the row at index shows its button; an index matching no row hides every button.
      row->ShowInstallButton(static_cast<int>(i) == index);
    }
  }
}

// The close is posted so that the caller (ShowResults, FillList) finishes before the window goes
// away.
void SearchListForm::PostClose() { kit::PostMessage(own_, WM_CLOSE, 0, 0); }
