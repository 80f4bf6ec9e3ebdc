// CefForm: the message handler and the handlers behind it (downloads, badges, search box, hand-offs).
#include <ctime>
#include <string>

#include "downloads/aria2_task_mgr.h"
#include "downloads/download_form.h"
#include "downloads/download_task_mgr.h"
#include "foundation/helpers/bridge_json.h"
#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "foundation/vqjson/document.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/screen.h"
#include "platform/fs/fs.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"
#include "shell/about_form.h"
#include "shell/cef_form.h"
#include "shell/cef_native_control.h"
#include "shell/count_badge.h"
#include "shell/instance_hand_off.h"
#include "shell/page_codes.h"
#include "shell/uninstall_page.h"
#include "windows/hotword_form.h"
#include "windows/search_list_form.h"
#include "windows/show_at_anchor.h"
#include "software/install_zedarov.h"

namespace {

// The skin may lack any named control, so control pointers can be null and visibility changes go
// through this check.
void Show(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

// The test is half-open: a rect from left 10 to right 20 holds x=10 but not x=20. A null control
// never holds the cursor.
bool Contains(const ui::Control* control, ui::CPoint point) {
  if (!control) return false;
  const ui::UiRect rect = control->GetPos();
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// A missing key, or a value of any other kind, reads as 0. For example, "progress":"40" as a
// string gives 0, not 40.
std::int32_t ReadInt(const VqJsonEx::Handle& object, const wchar_t* key) {
  VqJsonEx::Handle value = object.Find(key);
  const VqJsonEx::ValueKind kind = value.GetKind();
  if (kind != VqJsonEx::ValueKind::Long && kind != VqJsonEx::ValueKind::LongLong) return 0;
  return value.GetInt();
}

// A command with no name here gives null, and the caller then keeps whatever pending_page_ already
// held.
const wchar_t* RemotePageName(WPARAM page_command) {
  switch (static_cast<RemotePage>(page_command)) {
    case RemotePage::kUninstall: return L"uninstall";
    case RemotePage::kUpdate: return L"update";
    case RemotePage::kZqrCleanDesk: return L"zqrclean_desk";
    case RemotePage::kPopAd: return L"popad";
    default: return nullptr;
  }
}

// A panel that exists but is hidden is treated like no panel, so only a shown panel gets updates.
DownloadForm* VisibleDownloadPanel() {
  DownloadForm* panel = DownloadForm::Find();
  return panel && panel->IsWindowVisible() ? panel : nullptr;
}

}  // namespace

ui::CPoint CefForm::CursorInClient() const { return ScreenToClient(ui::GetCursorPos()); }

void CefForm::PreFilterMessage(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_NCLBUTTONDOWN: {
      // For these two messages the cursor's current position is read rather than lParam, then
      // turned into client coordinates.
      const ui::CPoint cursor = CursorInClient();
      // Only while the search box has focus does a click away from the default-word hint move
      // focus to the uninstall search box and close the search pop-up.
      if (!Contains(edit_search_def_, cursor) && edit_search_ && edit_search_->IsFocused()) {
        if (edit_uninstall_search_) edit_uninstall_search_->SetFocus();
        CloseSearchPopup(true);
      }
      // A non-client click, such as one on the caption, hides both pop-ups even when the search
      // box was not focused.
      if (message == WM_NCLBUTTONDOWN) {
        HidePopup(L"SearchList");
        HidePopup(L"Hotword");
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      const ui::CPoint cursor = ui::PointFromLParam(lParam);
      // A click outside the search box hides both pop-ups and moves focus away from it. The
      // uninstall page receives every click, inside the box or not.
      if (!Contains(edit_search_, cursor)) {
        HidePopup(L"SearchList");
        HidePopup(L"Hotword");
        if (edit_uninstall_search_) edit_uninstall_search_->SetFocus();
        CloseSearchPopup(true);
      }
      if (uninstall_page_) uninstall_page_->OnLeftButtonDown(cursor);
      break;
    }
    case WM_KILLFOCUS:
      // A pop-up just shown takes the front and hands it back to this window; the loss of focus arrives after
      // that and is over already.
      if (ui::GetForegroundWindow() == GetHWND()) break;
      // Each visible pop-up is hidden unless the cursor is over it and that pop-up holds the
      // foreground, which is the case when the user has just clicked into it.
      for (const wchar_t* popup_class : {L"Hotword", L"SearchList"}) {
        ui::WindowImplBase* popup = FindPopup(popup_class);
        if (!popup || !popup->IsWindowVisible()) continue;
        const ui::UiRect rect = popup->GetWindowRect(true);
        const ui::CPoint cursor = ui::GetCursorPos();
        const bool inside = cursor.x >= rect.left && cursor.x < rect.right && cursor.y >= rect.top &&
                            cursor.y < rect.bottom;
        if (!(inside && ui::GetForegroundWindow() == popup->GetHWND())) popup->ShowWindow(false, false);
      }
      break;
    default:
      break;
  }
}

LRESULT CefForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The pre-filter runs first for every message, so the pop-up handling also happens for messages
  // that return early below.
  PreFilterMessage(message, lParam);
  switch (message) {
    case WM_ZEDAROV_DOWNLOAD_PROGRESS:
      // wParam carries text made by kit::MakeHeapText; taking it gives this call ownership of the
      // text, and a failed take skips the update.
      if (kit::HeapText text = kit::TakeHeapText(wParam)) OnDownloadProgress(std::move(*text));
      return 1;
    case WM_KEYDOWN:
      // Other keys go on to the base handler. Enter searches only while the browser is visible,
      // but it is consumed either way.
      if (wParam != VK_RETURN) break;
      if (cef_control_ && cef_control_->IsVisible()) Search();
      return 1;
    case WM_ZEDAROV_RUN_SEARCH:
      Search();
      return 1;
    case WM_ZEDAROV_CANCEL_DOWNLOAD:
      OnCancelDownload(static_cast<std::int32_t>(wParam));
      return 1;
    case WM_ZEDAROV_DOWNLOAD_FAILED:
      OnDownloadFailed(static_cast<std::int32_t>(wParam));
      return 1;
    case WM_ZEDAROV_RETRY_DOWNLOAD:
      OnRetryDownload(static_cast<std::int32_t>(wParam));
      return 1;
    case WM_ZEDAROV_SHOW_SEARCH_LIST:
      OnShowSearchListMessage();
      return 1;
    case WM_ZEDAROV_DOWNLOAD_COUNT:
      UpdateDownloadBadge(static_cast<int>(wParam));
      return 1;
    case WM_ZEDAROV_UNINSTALL_ENTRY:
    case WM_ZEDAROV_UNINSTALL_SCAN_DONE:
    case WM_ZEDAROV_UNINSTALL_SOFT:
    case WM_ZEDAROV_UNINSTALL_TIP:
    case WM_ZEDAROV_UNINSTALL_RESULT:
      OnUninstallMessage(message, wParam, lParam);
      return 1;
    case WM_ZEDAROV_SET_SEARCH_TEXT:
      // wParam is either heap text posted to this window or a sender's own std::wstring passed by
      // address with SendMessage. The take is tried first and the raw pointer is the fallback.
      if (kit::HeapText text = kit::TakeHeapText(wParam)) {
        OnSetSearchText(text.get(), lParam);
      } else {
        OnSetSearchText(reinterpret_cast<const std::wstring*>(wParam), lParam);
      }
      return 1;
    case WM_ZEDAROV_OPEN_SOFT_PAGE:
      // For example, wParam 42 with a non-zero lParam loads the portal's
      // "42.html?install&showpop=0".
      LoadInBrowser(GetPortalBaseUrl() + std::to_wstring(static_cast<int>(wParam)) + L".html" +
                    (lParam != 0 ? L"?install&showpop=0" : L""));
      return 1;
    case WM_ZEDAROV_SHOW_SETTINGS:
      ShowSettingForm();
      return 1;
    case WM_ZEDAROV_SHOW_ABOUT:
      ShowAboutForm();
      return 1;
    case WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER:
      OpenDownloadFolder();
      return 1;
    case WM_ZEDAROV_ICON_READY:
      if (lParam == SearchListForm::kIconNotifyValue) {
        if (auto* list = dynamic_cast<SearchListForm*>(FindPopup(SearchListForm::kClassName))) {
          list->OnSoftIconReady(static_cast<std::int32_t>(wParam));
        }
      }
      return 1;
    // The next four cases break instead of returning, so the base handler also sees them.
    case WM_ZEDAROV_REMOTE_COMMAND:
      OnRemoteCommand(wParam, lParam);
      break;
    case WM_ZEDAROV_CLOSE_SEARCH_POPUP:
      if (edit_uninstall_search_) edit_uninstall_search_->SetFocus();
      CloseSearchPopup(true);
      break;
    case WM_ZEDAROV_SHARED_MEMORY:
      OnSharedMemoryHandOff(wParam);
      break;
    case WM_TIMER:
      OnTimer(wParam);
      break;
    default:
      if (message == WM_ZEDAROV_INSTALLED_CHANGED) {
        OnInstalledChanged();
        return 1;
      }
      break;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

// The page's soft state, the circle and the task manager are updated in that order. The panel is
// updated only when it is visible.
void CefForm::OnDownloadProgress(std::wstring text) {
  RefreshSoftState(text);
  UpdateProgressCircle(text);
  CDownloadTaskMgr::GetInstance().UpdateState(text);
  if (DownloadForm* panel = VisibleDownloadPanel()) {
    platform::OutputDebugString("\r\n RefreshSoftState:" + platform::text::WideToUtf8(text));
    panel->UpdateProgress(text);
  }
}

// This builds the idle state for one program. For example, soft_id 7 gives softid 7, progress 0,
// state 0 and an empty speed, which cancel, failure and retry all send to the page.
std::wstring CefForm::ResetStateJson(std::int32_t soft_id) {
  VqJsonEx::Document document;
  document.Member(L"softid").SetInt(soft_id);
  document.Member(L"progress").SetInt(0);
  document.Member(L"state").SetInt(0);
  document.Member(L"speed").SetString(L"");
  return document.ToString();
}

// The task is removed before the panel row and the page reset, so the page does not show a state
// that the manager still tracks.
void CefForm::OnCancelDownload(std::int32_t soft_id) {
  CDownloadTaskMgr::GetInstance().RemoveTask(soft_id);
  if (DownloadForm* panel = VisibleDownloadPanel()) panel->RemoveTaskInfo(soft_id);
  RefreshSoftState(ResetStateJson(soft_id));
}

void CefForm::OnDownloadFailed(std::int32_t soft_id) { RefreshSoftState(ResetStateJson(soft_id)); }

// A retry deletes nothing: a failed task left no package, and a package that arrived whole stays for the new task
// to install.
void CefForm::OnRetryDownload(std::int32_t soft_id) {
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  // The stored request is taken before the reset and re-added afterwards. The panel list is
  // refreshed only after AddTask, so the new task shows in it.
  const std::wstring task_json = downloads.TakeRetryRequest(soft_id);
  if (DownloadForm* panel = VisibleDownloadPanel()) panel->RemoveTaskInfo(soft_id);
  RefreshSoftState(ResetStateJson(soft_id));
  downloads.AddTask(task_json);
  if (DownloadForm* panel = VisibleDownloadPanel()) panel->RefreshList(false);
}

bool CefForm::UpdateProgressCircle(const std::wstring& progress_json) {
  VqJsonEx::Document document;
  // Text that fails to parse returns false and leaves every control as it was.
  if (!document.Parse(progress_json)) return false;
  const std::int32_t progress = ReadInt(document, L"progress");
  const std::int32_t state = ReadInt(document, L"state");
  // States 0, 3 and 6 bring back the plain download button. Any other state shows the circle, so
  // {"progress":40,"state":1} draws 40.
  if (state == 0 || state == 3 || state == 6) {
    if (download_circleprogress_) download_circleprogress_->SetValue(0);
    Show(download_circleprogress_, false);
    Show(btn_down_, true);
  } else {
    if (download_circleprogress_) {
      // State 2 draws a full circle whatever progress it carries.
      download_circleprogress_->SetValue(state == 2 ? 100 : progress);
      download_circleprogress_->SetBkImage(L"./skin/images/ellipse_progress_bg.png");
      download_circleprogress_->SetVisible(true);
    }
    Show(btn_down_, false);
  }
  // An install finished: the update list is refreshed off the UI thread (it asks the catalogue), and the
  // uninstall list is scanned again so its page shows the program in this run.
  if (state == 3) {
    RefreshAfterSoftwareChange();
    if (uninstall_page_) uninstall_page_->OnProgramInstalled();
  }
  return true;
}

// The badge shows the count. Below 1, as when the last task ends with 0, the circle is hidden and
// the button returns.
void CefForm::UpdateDownloadBadge(int count) {
  ShowCountBadge(lbl_down_count_, count);
  if (count < 1) {
    Show(download_circleprogress_, false);
    Show(btn_down_, true);
  }
}

void CefForm::UpdateUpdateBadge(int count) {
  ShowCountBadge(lbl_need_update_count_, count);
  ShowCountBadge(lbl_need_update_count1_, count, false);
}

void CefForm::UpdateUninstallBadge(int count) {
  if (uninstall_page_) uninstall_page_->UpdateUninstallBadge(count);
}

void CefForm::OnUninstallMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without an uninstall page, which happens when the skin lacks it, all five uninstall messages
  // are dropped.
  if (!uninstall_page_) return;
  // Every message except the entry message uses wParam as a row index; the entry message uses it
  // as a pointer.
  const int entry_index = static_cast<int>(wParam);
  if (message == WM_ZEDAROV_UNINSTALL_ENTRY) {
    // The worker sends the entry and waits: the pointer is valid during the call only.
    if (const auto* entry = reinterpret_cast<const UninstallEntry*>(wParam)) uninstall_page_->AddUninstallRow(*entry);
  } else if (message == WM_ZEDAROV_UNINSTALL_SCAN_DONE) {
    uninstall_page_->OnScanDone();
  } else if (message == WM_ZEDAROV_UNINSTALL_SOFT) {
    uninstall_page_->OnUninstallSoft(entry_index);
  } else if (message == WM_ZEDAROV_UNINSTALL_TIP) {
    uninstall_page_->ShowUninstallTip(entry_index);
  } else if (message == WM_ZEDAROV_UNINSTALL_RESULT) {
    // A non-zero lParam passes true as the result flag.
    uninstall_page_->OnUninstallResult(entry_index, lParam != 0);
  }
}

void CefForm::OnSetSearchText(const std::wstring* text, LPARAM kind) {
  if (!text) return;
  // Kind 1 splits the text into the default word and its hint, as "词;提示" is in the damaged-skin
  // test. Kind 0 fills the search box. Any other kind is ignored.
  if (kind == 1) {
    std::wstring word;
    std::wstring hint;
    SplitDefaultSearchWord(*text, word, hint);
    default_search_word_ = word;
    if (lbl_search_) lbl_search_->SetText(word);
    if (lbl_search_info_) lbl_search_info_->SetText(hint);
    CloseSearchPopup(true);
  } else if (kind == 0 && edit_search_) {
    // The "click" mark records that the program set this text, so the next search-list message or
    // hotword check clears the mark instead of opening a pop-up.
    edit_search_->SetDataID(L"click");
    edit_search_->SetText(*text);
    CloseSearchPopup(false);
  }
}

void CefForm::Search() {
  std::wstring text = edit_search_ ? edit_search_->GetText() : L"";
  // An empty box searches for the default word. The text is turned into UTF-8 and URL-encoded
  // before it goes into the keyword query.
  if (text.empty()) text = default_search_word_;
  const std::string encoded = UrlEncode(platform::text::WideToUtf8(text));
  LoadInBrowser(GetPortalBaseUrl() + L"search.jhtml?keyword=" + platform::text::Utf8ToWide(encoded));
}

void CefForm::OnShowSearchListMessage() {
  if (!edit_search_) return;
  edit_search_->SetFocus();
  const std::wstring text = edit_search_->GetText();
  const std::wstring data_id = edit_search_->GetDataID();
  // The list opens only for unmarked text. A marked text is just unmarked, so a later message
  // opens the list.
  if (!text.empty() && data_id.empty()) ShowSearchList(text);
  if (!data_id.empty()) edit_search_->SetDataID(L"");
}

bool CefForm::ShowHotwordForm() {
  if (!edit_search_) return true;
  const std::wstring text = edit_search_->GetText();
  const std::wstring data_id = edit_search_->GetDataID();
  // This always returns true. An empty, unmarked box shows the hotword pop-up, unmarked typed text
  // restarts the search timer, and marked text only loses its mark.
  if (text.empty() && data_id.empty()) {
    const ui::UiRect hint = edit_search_def_ ? edit_search_def_->GetPos() : edit_search_->GetPos();
    // The anchor sits 20 units below the hint's top-left corner, scaled by the DPI manager, and is
    // then turned into screen coordinates.
    const ui::CPoint anchor = ClientToScreen({hint.left, hint.top + ui::DpiManager::ScaleInt(20)});
    HidePopup(SearchListForm::kClassName);
    if (auto* form = dynamic_cast<HotwordForm*>(FindPopup(HotwordForm::kClassName))) {
      form->SetAnchor(anchor);
      form->ShowAtAnchor();
    } else {
      // An existing hotword pop-up is moved and shown again. Otherwise one is created, owned by
      // this window and kept topmost.
      auto* created = new HotwordForm(anchor, kPopupAnchorFlags, GetHWND());
      if (created->Create(GetHWND(), HotwordForm::kClassName, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true)) {
        created->ShowAtAnchor();
      }
    }
    edit_search_->SetFocus();
    BringToFront();
    return true;
  }
  if (!text.empty() && data_id.empty()) {
    // A pause of the keystrokes opens the search pop-up: every keystroke starts the wait again.
    last_search_keystroke_ = static_cast<std::uint32_t>(std::time(nullptr));
    kit::KillTimer(GetHWND(), kSearchTimer);
    kit::SetTimer(GetHWND(), kSearchTimer, kTimerMs);
    return true;
  }
  if (!data_id.empty()) edit_search_->SetDataID(L"");
  return true;
}

void CefForm::OnInstalledChanged() {
  UpdateUpdateBadge(CInstallZedaRov::GetInstance().UpdateCount());
  // The update badge is refreshed on every change. The page is reloaded only while the browser
  // view is visible.
  if (!cef_control_ || !cef_control_->IsVisible()) return;
  const std::wstring shown = MainFrameUrl();
  if (shown == GetPortalBaseUrl()) {
    skip_loading_ = true;
    cef_control_->Reload();
    return;
  }
  // The update page shows the list it was given when it loaded; when the scan changed it, the page shows it again.
  // The page opened to start every update shows again as the plain page: its updates were started already.
  std::wstring update_page;
  if (!GetPageUrlOf(kPageUpdate, false, update_page)) return;
  // The auto-update page is the update address followed by a query, for example the update address
  // plus "?" and its arguments.
  const bool autoupdate_page = shown.starts_with(update_page + L"?");
  if (shown != update_page && !autoupdate_page) return;
  // Nothing reloads until the update list has been given to the page, and nothing reloads if the
  // list is unchanged since then.
  if (!update_list_answered_ || CurrentUpdateListText() == *update_list_answered_) return;
  skip_loading_ = true;
  if (autoupdate_page) {
    LoadInBrowser(update_page);
  } else {
    cef_control_->Reload();
  }
}

void CefForm::OnRemoteCommand(WPARAM page_command, LPARAM soft_id) {
  BringToFront();
  // The cast to a signed 64-bit value keeps commands with the top bit set out of this branch. A
  // positive but unknown command still switches to the previous pending page.
  if (static_cast<std::int64_t>(page_command) > 0) {
    if (const wchar_t* name = RemotePageName(page_command)) pending_page_ = name;
    SwitchToPageByName();
  }
  if (soft_id > 0) {
    download_value_ = std::to_wstring(soft_id);
    // The suffix follows pending_page_, which may have been set by this same command. For example,
    // page popad with soft 42 loads "42.html?ad".
    LoadInBrowser(GetPortalBaseUrl() + download_value_ + (pending_page_ == L"popad" ? L".html?ad" : L".html?install"));
  }
}

void CefForm::OnSharedMemoryHandOff(WPARAM kind) {
  // Kinds other than these two are ignored. The download-complete work for the gid kind runs on
  // the misc thread, not here.
  if (kind == static_cast<WPARAM>(HandOffArea::kUrl)) {
    ShowDownloadTaskForm(TakeHandOffText(kUrlSharedMemory));
  } else if (kind == static_cast<WPARAM>(HandOffArea::kGid)) {
    nbase::ThreadManager::PostTask(MISC_THREAD_ID, [] { CAria2TaskMgr::GetInstance().OnDownloadComplete(); });
  }
}

void CefForm::ShowAboutForm() {
  auto* about = new AboutForm();
  // If creation fails, nothing is centred or shown.
  if (!about->Create(GetHWND(), L"About", WS_POPUP | WS_VISIBLE, 0, true)) return;
  about->CenterWindow();
  about->ShowModalFake(GetHWND());
}

void CefForm::OpenDownloadFolder() {
  std::wstring folder;
  // Nothing opens when the default download folder is unknown or does not exist on disk.
  if (!CDownloadTaskMgr::GetDefaultDownloadDir(folder) || !platform::fs::PathFileExists(folder)) return;
  platform::ShellExecute(L"open", folder, L"", L"", platform::SW_SHOWNORMAL);
}
