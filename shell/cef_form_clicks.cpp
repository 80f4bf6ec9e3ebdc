// CefForm: the click handler of the whole window, the main menu, and the windows and programs opened from here.
#include <string>

#include "downloads/download_form.h"
#include "downloads/download_task_form.h"
#include "downloads/download_task_mgr.h"
#include "windows/feedback_form.h"
#include "windows/search_list_form.h"
#include "windows/search_task_mgr.h"
#include "windows/setting_form.h"
#include "windows/show_at_anchor.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/process_helpers.h"
#include "kit/comp/menu_wnd.h"
#include "kit/comp/message_box.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/screen.h"
#include "kit/windows/windows_manager.h"
#include "platform/ipc/remote_window.h"
#include "platform/process/shell_execute.h"
#include "platform/trace/trace.h"
#include "platform/text/text.h"
#include "shell/cef_form.h"
#include "shell/cef_native_control.h"
#include "shell/link_kinds.h"
#include "shell/page_codes.h"
#include "shell/uninstall_page.h"
#include "shell/usage_event.h"

namespace {

using service::ReportEventId;

// Shown only when the downloading list is not empty at close; any answer but Yes keeps the window
// open and the downloads running.
constexpr wchar_t kCloseQuestion[] = L"有下载任务待完成，退出后无法继续下载！";
constexpr wchar_t kPromptCaption[] = L"提示";
// The window class OnMenuUpdate looks for: while a window of this class exists, the menu's update
// item starts no second updater.
constexpr wchar_t kUpdaterWindowClass[] = L"_AutoUpdater_";

// Maps a tab option's control name to the index SelectTab receives and the usage event reported
// for it. The indices do not follow the table's order: "opt_necessary" is 9 and "opt_clean" is 8.
struct TabClick {
  const wchar_t* option;
  int tab;
  ReportEventId event;
};

constexpr TabClick kTabClicks[] = {
    {L"opt_recommend", 0, ReportEventId::kRecommendTab}, {L"opt_necessary", 9, ReportEventId::kNecessaryTab},
    {L"opt_game", 1, ReportEventId::kGameTab},           {L"opt_office", 2, ReportEventId::kOfficeTab},
    {L"opt_all", 3, ReportEventId::kAllTab},             {L"opt_pdf_convert", 4, ReportEventId::kPdfConvertTab},
    {L"opt_ppt", 5, ReportEventId::kPptTab},             {L"opt_clean", 8, ReportEventId::kCleanTab},
    {L"opt_update", 6, ReportEventId::kUpdateTab},       {L"opt_uninstall", 7, ReportEventId::kUninstallTab},
};

std::wstring Without(std::wstring text, wchar_t removed) {
  std::erase(text, removed);
  return text;
}

}  // namespace

// Marks the box "clear" and empties it, then CloseSearchPopup(true), which, since the box is now
// empty, shows the placeholder instead of the box.
void CefForm::ResetSearchBox() {
  if (edit_search_) {
    edit_search_->SetDataID(L"clear");
    edit_search_->SetText(L"");
  }
  CloseSearchPopup(true);
}

// Always returns true. Tab options are matched first, by name against the table; each one reports,
// switches the tab and resets the search box, and no other branch runs.
bool CefForm::OnClick(const ui::EventArgs& args) {
  if (!args.pSender) return true;
  const std::wstring name = args.pSender->GetName();
  for (const TabClick& click : kTabClicks) {
    if (name != click.option) continue;
    ReportUsageEvent(click.event);
    SelectTab(click.tab);
    ResetSearchBox();
    return true;
  }
  if (name == L"btn_back") {
    ReportUsageEvent(ReportEventId::kBack);
    ResetSearchBox();
    // The browser's own history goes first. Without a browser or anything to go back to, the page
    // history is dropped and the tab's home is loaded, unless it is already shown or its address
    // is empty.
    if (cef_control_ && cef_control_->GetBrowser() && cef_control_->CanGoBack()) {
      cef_control_->GoBack();
    } else {
      ClearPageHistory();
      std::wstring home;
      if (!IsShowingPageHome(current_page_code_) && GetPageUrl(current_page_code_, home) && !home.empty()) {
        LoadInBrowser(home);
      }
    }
  } else if (name == L"btn_feedback") {
    ShowFeedbackForm(0, 0);
  } else if (name == L"btn_search") {
    Search();
  } else if (name == L"edit_search_def") {
    if (edit_search_) edit_search_->SetDataID(L"");
    CloseSearchPopup(false);
  } else if (name == L"btn_clean") {
    // The cleaner receives "zqrclean_desk" only while that is the pending page; any other pending
    // page gives "zqrclean".
    RunCleaner(pending_page_ == L"zqrclean_desk" ? L"zqrclean_desk" : L"zqrclean");
    ResetSearchBox();
  } else if (name == L"btn_down" || name == L"btn_down1") {
    ReportUsageEvent(ReportEventId::kDownloadPanel);
    // Both download buttons open the same panel; the button clicked becomes the anchor the panel
    // is placed under.
    ShowDownloadPanel(args.pSender);
  } else if (name == L"btn_menu") {
    // Its own handler opens the menu.
  } else if (name == L"btn_close") {
    // Close(1) is only reached once ConfirmCloseWithDownloads agrees: it does so at once when
    // nothing is downloading.
    if (ConfirmCloseWithDownloads()) Close(1);
  } else if (const std::optional<bool> reset = uninstall_page_ ? uninstall_page_->OnClick(name, args.pSender)
                                                                : std::nullopt) {
    if (*reset) ResetSearchBox();
  } else {
    ResetSearchBox();
  }
  return true;
}

bool CefForm::ConfirmCloseWithDownloads() {
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  std::vector<SoftTaskInfo> running = downloads.CopyDownloadingList();
  if (running.empty()) return true;
  if (kit::MessageBox(GetHWND(), kCloseQuestion, kPromptCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  // Every running task goes, its partial file with it.
  DownloadForm::CancelAllTasks(downloads);
  return true;
}

// The two conditions are complements, so exactly one of placeholder and box is visible: hint shows
// the placeholder only while the box is empty; without hint the box shows and takes the focus.
void CefForm::CloseSearchPopup(bool hint) {
  const bool has_text = edit_search_ && !edit_search_->GetText().empty();
  if (edit_search_def_) edit_search_def_->SetVisible(hint && !has_text);
  if (edit_search_) edit_search_->SetVisible(!hint || has_text);
  if (!hint && edit_search_) edit_search_->SetFocus();
}

bool CefForm::ShowMainMenu(const ui::EventArgs&) {
  if (!btn_menu_) return true;
  const ui::UiRect button = btn_menu_->GetPos();
  const ui::CPoint anchor = ClientToScreen({button.left, button.top + ui::DpiManager::ScaleInt(30)});
  ReportUsageEvent(ReportEventId::kMenu);
  auto* menu = new nim_comp::CMenuWnd(GetHWND());
  if (!menu->Init(L"menu.xml", anchor)) return true;
  // Each menu item found in menu.xml gets a click that calls the given member through
  // ToWeakCallback; an item the menu lacks is skipped without error.
  auto attach = [this, menu](const wchar_t* item, void (CefForm::*action)()) {
    if (ui::Control* control = menu->FindControl(item)) {
      control->AttachClick(ToWeakCallback([this, action](const ui::EventArgs&) {
        (this->*action)();
        return true;
      }));
    }
  };
  attach(L"setting", &CefForm::OnMenuSetting);
  attach(L"help", &CefForm::OnMenuFeedback);
  attach(L"website", &CefForm::OnMenuWebsite);
  attach(L"update", &CefForm::OnMenuUpdate);
  attach(L"about", &CefForm::OnMenuAbout);
  return true;
}

// Settings and About are posted rather than opened here, so their dialogs open only after the
// menu's click handler has returned.
void CefForm::OnMenuSetting() { kit::PostMessage(GetHWND(), WM_ZEDAROV_SHOW_SETTINGS, 0, 0); }

void CefForm::OnMenuFeedback() { ShowFeedbackForm(0, 0); }

void CefForm::OnMenuWebsite() { platform::ShellExecute(L"open", PortalHomeUrl(), L"", L"", platform::SW_SHOWNORMAL); }

void CefForm::OnMenuAbout() { kit::PostMessage(GetHWND(), WM_ZEDAROV_SHOW_ABOUT, 0, 0); }

void CefForm::OnMenuUpdate() {
  // A running updater stays as it is (its place in the stacking order is the window manager's business here).
  if (!platform::ipc::FindRemoteWindow(kUpdaterWindowClass, std::nullopt).IsNull()) return;
  RunProcessAndWait(GetExeFolder() + L"AutoUpdater.exe", L"", 0);
}

// The feedback use is reported even when the form could not be created.
void CefForm::ShowFeedbackForm(int type, int problem_type) {
  auto* form = new FeedbackForm(type, problem_type);
  if (form->Create(GetHWND(), L"About", WS_POPUP | WS_VISIBLE, 0, true)) {
    form->CenterWindow();
    form->ShowModalFake(GetHWND());
  }
  ReportUsageEvent(ReportEventId::kFeedback);
}

void CefForm::ShowSettingForm() {
  auto* form = new SettingForm();
  if (!form->Create(GetHWND(), L"Setting", WS_POPUP | WS_VISIBLE, 0, true)) return;
  form->CenterWindow();
  form->ShowModalFake(GetHWND());
}

void CefForm::RunCleaner(const std::wstring& arguments) {
  platform::ShellExecute(L"OPEN", GetExeFolder() + L"zqrclean.exe", arguments, L"", platform::SW_SHOW);
}

// An open search list is reused: it takes the new keyword, becomes the search manager's target and
// the search is queued; otherwise a new list is created with the text. The hot-word pop-up is
// hidden first, and the focus returns to the search box so typing goes on.
void CefForm::ShowSearchList(const std::wstring& text) {
  platform::OutputDebugString(platform::text::WideToUtf8(text) + "\r\n");
  if (edit_search_) {
    const ui::UiRect box = edit_search_->GetPos();
    const ui::CPoint anchor = ClientToScreen({box.left, box.bottom + ui::DpiManager::ScaleInt(20)});
    HidePopup(L"Hotword");
    if (auto* form = dynamic_cast<SearchListForm*>(FindPopup(SearchListForm::kClassName))) {
      form->SetKeyword(text);
      CSearchTaskMgr::GetInstance().SetTargetWindow(form->GetHWND());
      CSearchTaskMgr::GetInstance().QueueSearch(text.c_str());
      form->SetAnchor(anchor);
      form->ShowAtAnchor();
    } else {
      auto* created = new SearchListForm(anchor, kPopupAnchorFlags, GetHWND(), text);
      if (created->Create(GetHWND(), SearchListForm::kClassName, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true)) {
        created->ShowAtAnchor();
      }
    }
    BringToFront();
    edit_search_->SetFocus();
  }
  // Reset whether or not a search box exists.
  last_search_keystroke_ = 0;
}

void CefForm::ShowDownloadTaskForm(const std::wstring& text) {
  // A finished engine download's hand-off is no link, whatever its file's name.
  if (text.empty() || IsEngineCompletionText(text)) return;
  // One dialog at a time (the download panel shares its class and caption, so the lookup is by type).
  if (CDownloadTaskForm::Find()) return;
  // The quotation marks go before the checks, so a quoted address is tested and shown without
  // them; only a download link or a torrent file opens the dialog.
  const std::wstring link = Without(text, L'"');
  if (!IsDownloadLink(link) && !IsTorrentFile(link)) return;
  auto* dialog = new CDownloadTaskForm(link);
  if (!dialog->Create(GetHWND(), CDownloadTaskForm::kWindowText, WS_POPUP, 0, true)) return;
  dialog->CenterWindow();
  dialog->ShowModalFake(GetHWND());
}

void CefForm::ShowDownloadPanel(ui::Control* button) {
  const ui::UiRect rect = button->GetPos();
  // The anchor lies 175 logical pixels left of the button and 10 below its top, scaled for the
  // DPI; it is only used when a new panel is created.
  const ui::CPoint anchor =
      ClientToScreen({rect.left - ui::DpiManager::ScaleInt(175), rect.top + ui::DpiManager::ScaleInt(10)});
  // An existing panel is restored, shown and brought forward instead of opening a second one.
  if (DownloadForm* panel = DownloadForm::Find()) {
    if (panel->IsMinimized()) panel->Restore();
    if (!panel->IsWindowVisible()) panel->ShowWindow(true, true);
    ui::SetForegroundWindow(panel->GetHWND());
    return;
  }
  auto* panel = new DownloadForm(GetHWND(), anchor.x, anchor.y);
  if (!panel->Create(GetHWND(), DownloadForm::kWindowText, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true)) return;
  panel->ShowAtPoint();
}

void CefForm::SaveDownloadList() { CDownloadTaskMgr::GetInstance().SaveDownloadList(); }

// The class name serves as both the class and the id in the registry lookup; null when no such
// window is registered.
ui::WindowImplBase* CefForm::FindPopup(const wchar_t* class_name) const {
  return nim_comp::WindowsManager::GetInstance().GetWindow(class_name, class_name);
}

void CefForm::HidePopup(const wchar_t* class_name) {
  ui::WindowImplBase* popup = FindPopup(class_name);
  if (popup && popup->IsWindowVisible()) popup->ShowWindow(false, false);
}

// Restores and shows the main window before raising it, so a minimized or hidden window also comes
// forward.
void CefForm::BringToFront() {
  if (IsMinimized()) Restore();
  if (!IsWindowVisible()) ShowWindow(true, true);
  ui::SetForegroundWindow(GetHWND());
}

// Splits at the first ';': "a;b;c" gives word "a" and hint "b;c". Without ';' only the word is
// written. Always returns true.
bool SplitDefaultSearchWord(const std::wstring& text, std::wstring& word, std::wstring& hint) {
  const std::size_t separator = text.find(L';');
  if (separator == std::wstring::npos) {
    word = text;
    return true;
  }
  word = text.substr(0, separator);
  hint = text.substr(separator + 1);
  return true;
}
