// CefForm: construction, InitWindow, the service start and the close.
#include "shell/cef_form.h"

#include <chrono>
#include <vector>

#include "downloads/download_task_mgr.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/helpers/bridge_json.h"
#include "foundation/helpers/command_line_switch.h"
#include "kit/comp/message_box.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/ui/box.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "platform/trace/trace.h"
#include "service/client_service.h"
#include "shell/bitmap_control.h"
#include "shell/cef_manager.h"
#include "shell/cef_native_control.h"
#include "shell/connectivity_probe.h"
#include "shell/page_codes.h"
#include "shell/uninstall_page.h"
#include "windows/hot_word_cfg_mgr.h"
#include "shell/usage_event.h"
#include "software/avoid_update_config_mgr.h"
#include "software/ignore_update_config.h"
#include "software/install_zedarov.h"
#include "software/uninstall_zedarov.h"
#include "software/update_list_file.h"

namespace {

using namespace std::chrono_literals;

// How often the quit check looks for the main window again after its close.
constexpr auto kBrowserClosedCheck = 500ms;

// A function-local static, so the handler exists on first use whatever the order of static
// initialisation; it stays empty unless a test sets one.
std::function<void()>& QuitHandler() {
  static std::function<void()> handler;
  return handler;
}

// The UI loop ends once the main window's browser has closed (it closes with the window).
void QuitWhenBrowserClosed(HWND form) {
  // While FromHandle still finds the window the check reposts itself every 500 ms; once the window
  // is gone, a test's handler runs instead of the loop quit, and without either nothing happens.
  if (ui::WindowImplBase::FromHandle(form)) {
    nbase::ThreadManager::PostDelayedTask(UI_THREAD_ID, [form] { QuitWhenBrowserClosed(form); }, kBrowserClosedCheck);
    return;
  }
  if (QuitHandler()) {
    QuitHandler()();
  } else if (nbase::MessageLoop* loop = nbase::MessageLoop::Current()) {
    loop->Quit();
  }
}

}  // namespace

// Lets a test replace the loop quit with its own action; an empty function restores the quit.
void CefForm::SetQuitHandlerForTesting(std::function<void()> handler) { QuitHandler() = std::move(handler); }

CefForm::CefForm(std::wstring command_line) {
  // Reported at construction, before the command line is read.
  ReportUsageEvent(service::ReportEventId::kStart);
  ParseCommandLine(command_line);
}

CefForm::~CefForm() = default;

void CefForm::ParseCommandLine(const std::wstring& command_line) {
  // download_value_ picks an install or ad page in LoadFirstPage when it is non-empty, and
  // pending_page_ picks between the two.
  download_value_ = GetCommandLineSwitch(L"-download", command_line);
  pending_page_ = GetCommandLineSwitch(L"-page", command_line);
  // The download task form is shown only after kDownloadDialogDelayMs; ToWeakCallback ties the
  // task to this form's lifetime.
  nbase::ThreadManager::PostDelayedTask(
      UI_THREAD_ID, ToWeakCallback([this, command_line] { ShowDownloadTaskForm(command_line); }),
      std::chrono::milliseconds(kDownloadDialogDelayMs));
}

// Makes the program's own control types for the skin; null for any other class name leaves it to
// the kit. The browser control gets the portal hosts so its handler accepts bridge calls from
// those pages only.
ui::Control* CefForm::CreateControl(const std::wstring& class_name) {
  if (class_name == L"CefControl") {
    return new nim_comp::CefNativeControl(nim_comp::CefManager::GetInstance()->PortalHosts());
  }
  if (class_name == L"BitmapControl") return new BitmapControl;
  return nullptr;
}

void CefForm::FindControls() {
  lbl_loading_ = FindControl(L"lbl_loading");
  vbox_loading_ = FindControl(L"vbox_loading");
  main_clean_ = FindControl(L"main_clean");
  main_uninstall_ = FindControl(L"main_uninstall");
  lbl_need_update_count_ = FindControl(L"lbl_need_update_count");
  lbl_need_update_count1_ = FindControl(L"lbl_need_update_count1");
  lbl_down_count_ = FindControl(L"lbl_down_count");
  btn_down_ = FindControl(L"btn_down");
  btn_down1_ = FindControl(L"btn_down1");
  // dynamic_cast gives null for a missing control or one of another type; every later use checks.
  download_circleprogress_ = dynamic_cast<ui::CircleProgress*>(FindControl(L"download_circleprogress"));
  edit_uninstall_search_ = dynamic_cast<ui::RichEdit*>(FindControl(L"edit_uninstall_search"));
}

void CefForm::InitWindow() {
  // Reset on each InitWindow, before the first page loads.
  skip_loading_ = false;
  FindControls();
  if (btn_down1_) btn_down1_->SetAlpha(0);
  if (vbox_loading_) vbox_loading_->SetVisible(true);
  InitUninstallPage();
  CHotWordCfgMgr::GetInstance().Start(GetHWND());

  // The service start runs while the first page loads; it reaches the window only by its handle.
  const HWND self = GetHWND();
  // Only the handle is captured, so the task on the misc thread never touches the form object.
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [self] { StartServices(self); });

  // Found before BindEvents, which attaches the hot-word handlers to edit_search_.
  edit_search_ = dynamic_cast<ui::RichEdit*>(FindControl(L"edit_search"));
  edit_search_def_ = FindControl(L"edit_search_def");
  lbl_search_ = dynamic_cast<ui::Label*>(FindControl(L"lbl_search"));
  lbl_search_info_ = dynamic_cast<ui::Label*>(FindControl(L"lbl_search_info"));
  BindEvents();
  LoadFirstPage();
  // cef_control_dev_ is only looked up inside BindEvents, so hiding it has to follow that call.
  if (cef_control_dev_) cef_control_dev_->SetVisible(false);

  main_head_box_ = FindControl(L"main_head_box");
  main_uninstall_head_box_ = FindControl(L"main_uninstall_head_box");
  btn_back_ = FindControl(L"btn_back");
  // Starts disabled: the first page is the recommend page, the current_page_code_ set next.
  if (btn_back_) btn_back_->SetEnabled(false);
  current_page_code_ = kPageRecommend;
  btn_menu_ = FindControl(L"btn_menu");
  if (btn_menu_) {
    btn_menu_->AttachClick(ToWeakCallback([this](const ui::EventArgs& args) { return ShowMainMenu(args); }));
  }
  // In its place before the probe's box can show over it, and before a second start arriving meanwhile can show it.
  CenterWindow();
  // Runs last, after the window is centred; its message box appears only when the probe fails.
  RunConnectivityProbe();
}

void CefForm::InitUninstallPage() {
  UninstallPageHooks hooks;
  hooks.create_control = [this](const std::wstring& class_name) { return CreateControl(class_name); };
  hooks.load_update_list = [this] { RefreshAfterSoftwareChange(); };
  uninstall_page_ = std::make_unique<UninstallPage>(*this, std::move(hooks));
  uninstall_page_->InitUninstallPage();
}

void CefForm::BindEvents() {
  // Clicks and selections bubble to the root, so one handler each serves all controls.
  if (ui::Box* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](const ui::EventArgs& a) { return OnClick(a); }));
    root->AttachBubbledEvent(ui::kEventSelect,
                             ToWeakCallback([this](const ui::EventArgs& a) { return OnRootSelect(a); }));
  }
  if (edit_search_) {
    // The same callback shows the hot-word form on focus and on each text change.
    auto show_hot_words = ToWeakCallback([this](const ui::EventArgs&) { return ShowHotwordForm(); });
    edit_search_->AttachSetFocus(show_hot_words);
    edit_search_->AttachTextChange(show_hot_words);
  }
  cef_control_ = dynamic_cast<nim_comp::CefNativeControl*>(FindControl(L"cef_control"));
  cef_control_dev_ = dynamic_cast<nim_comp::CefNativeControl*>(FindControl(L"cef_control_dev"));
  // Without the main browser control no load or render callbacks are attached.
  if (!cef_control_) return;
  cef_control_->AttachLoadStart(ToWeakCallback([this] { OnLoadStart(); }));
  cef_control_->AttachLoadEnd(ToWeakCallback([this](int) { OnLoadEnd(); }));
  cef_control_->AttachRenderProcessGone(ToWeakCallback([this] { OnRenderProcessGone(); }));
  // The browser is made with the window's native children, before this runs: it exists already.
  if (cef_control_->GetBrowser()) RegisterJsFunctions();
}

void CefForm::LoadFirstPage() {
  std::wstring url = GetPortalBaseUrl();
  if (!download_value_.empty()) {
    // Worked: download_value_ "abc" with page "popad" loads base + "abc.html?ad"; any other page
    // value gives "abc.html?install".
    url += download_value_ + (pending_page_ == L"popad" ? L".html?ad" : L".html?install");
  }
  LoadInBrowser(url);
}

void CefForm::RunConnectivityProbe() {
  // Returns at once when the probe URL is reached; only a failure shows the error box.
  if (ProbeConnectivity(foundation::GetProductSetting(foundation::ProductSetting::ProbeUrl))) return;
  kit::MessageBox(GetHWND(), L"检测到网络环境较差，请耐心等待!", kCaption, MB_ICONERROR);
}

// WM_NCACTIVATE is marked handled so the default non-client drawing never runs; returning 1 when
// deactivating (wParam 0) lets the deactivation go ahead.
LRESULT CefForm::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
  handled = true;
  return wParam == 0 ? 1 : 0;
}

// Runs on the misc thread with only the main window's handle. The ignore list is loaded when its
// flag is 0, and a failed load leaves it 0 so a later start tries again; the download list gets
// its owner window before it is loaded, and the update list is scanned last.
void CefForm::StartServices(HWND main_window) {
  QDownloadIconMgr::GetInstance().StartWorker();
  CInstallZedaRov::GetInstance().StartWorker();
  CIgnoreUpdateConfig& ignore = CIgnoreUpdateConfig::GetInstance();
  if (ignore.loaded == 0) {
    ignore.InitPath();
    ignore.loaded = ignore.Load() ? 1 : 0;
  }
  CHotWordCfgMgr::GetInstance().Start(main_window);
  CUninstallZedaRov::GetInstance()->Start(main_window);
  CAvoidUpdateConfigMgr::GetInstance().Load();
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  downloads.SetOwnerWindow(main_window);
  downloads.LoadDownloadList();
  LoadUpdateList();
}

// Avoid-update settings are reloaded before the rescan so it sees the current ones; the count and
// the text it returns are stored together in the update list file.
void CefForm::LoadUpdateList() {
  CAvoidUpdateConfigMgr::GetInstance().Load();
  std::wstring text;
  const int count = CInstallZedaRov::GetInstance().RescanForUpdates(text);
  software::StoreUpdateListFile(count, text);
}

void CefForm::RefreshAfterSoftwareChange() {
  // Runs on the UI thread and, through ToWeakCallback, only while this form lives; it sends each
  // uninstalled id's reset state to the page.
  auto reset_page_states = ToWeakCallback([this](const std::vector<std::int32_t>& soft_ids) {
    for (const std::int32_t soft_id : soft_ids) RefreshSoftState(ResetStateJson(soft_id));
  });
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [reset_page_states] {
    // Read on the misc thread; only a non-empty result is posted to the UI thread.
    const std::vector<std::int32_t> gone = CDownloadTaskMgr::GetInstance().ForgetUninstalled();
    // Reset before the update list tells the windows, so a page shown again already hears the program as gone.
    if (!gone.empty()) {
      nbase::ThreadManager::PostTask(UI_THREAD_ID, [reset_page_states, gone] { reset_page_states(gone); });
    }
    LoadUpdateList();
  });
}

LRESULT CefForm::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Hidden before the stops below, each of which may wait up to kCloseStopWaitMs.
  ShowWindow(false, false);
  SaveDownloadList();
  ReportUsageEvent(service::ReportEventId::kClose, true);
  CHotWordCfgMgr::GetInstance().StopFetch(kCloseStopWaitMs);
  QDownloadIconMgr::GetInstance().StopWorker(kCloseStopWaitMs);
  // The user's ignore list is written only when it was read (a list that failed to load is never saved over).
  CIgnoreUpdateConfig::GetInstance().Save();
  const HWND self = GetHWND();
  // Posted rather than run: the window still exists at this point, and the check keeps polling
  // until it is gone.
  nbase::ThreadManager::PostTask(UI_THREAD_ID, [self] { QuitWhenBrowserClosed(self); });
  // Not handled, so the default close goes on after these steps and destroys the window.
  handled = false;
  return 0;
}

// The page's process ended under it (a crash): the page is shown again in a fresh one, once; a page that ends its
// process again stays blank until the user goes elsewhere.
void CefForm::OnRenderProcessGone() {
  // The flag is set before the reload, so a process that ends again during or after it leaves this
  // an early return.
  if (reloaded_after_crash_ || !cef_control_) return;
  reloaded_after_crash_ = true;
  cef_control_->Reload();
}

// The root's select events: the uninstall page's sort box is the one control that acts on them.
bool CefForm::OnRootSelect(const ui::EventArgs& args) { return !uninstall_page_ || uninstall_page_->OnSelect(args); }
