/*
 * Implements the browser control around a BrowserHandler it creates and registers itself with as
 * delegate. CreateBrowser makes the browser synchronously with the frame script and the error page
 * and stores it in the handler; each navigation method looks it up there and does nothing when
 * there is none. Handler events go on to the callbacks attached through the Attach methods, and
 * bridge requests to the CefJSBridge, recording the thread they ran on. The destructor clears the
 * delegate before closing the browser, so nothing reaches this object during the close.
 */
#include "shell/cef_control_base.h"

#include "browser/cef_runtime.h"
#include "kit/nbase/thread_manager.h"
#include "platform/trace/trace.h"

namespace nim_comp {

const char* CefControlBase::LoadEndScript() {
  // Run in each frame; with the context-menu model cleared in OnBeforeContextMenu, neither the
  // page's menu nor the runtime's appears.
  return R"JS((function () {
  // Pages are an application surface: no text selection, no dragging, no page context menu.
  var style = document.createElement('style');
  style.innerHTML = '* { -webkit-user-select: none; -moz-user-select: none; -ms-user-select: none; user-select: none; }';
  document.head.appendChild(style);
  document.body.onselectstart = function () { return false; };
  document.body.ondragstart = function () { return false; };
  document.oncontextmenu = function (event) { event.preventDefault(); return false; };
})();)JS";
}

const char* CefControlBase::LoadFailedPage() {
  // Served as the error page for any failed load; a fixed document, independent of the address
  // that failed.
  return R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>页面打开失败</title>
<style>
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; background: #ffffff; color: #5c5c5c;
       font: 14px sans-serif; text-align: center; }
h1 { margin: 0 0 10px; font-size: 18px; font-weight: normal; color: #333333; }
p { margin: 0; }
</style>
</head>
<body><div><h1>页面打开失败</h1><p>请检查网络连接后重试。</p></div></body>
</html>
)HTML";
}

CefControlBase::CefControlBase(std::vector<std::string> portal_hosts)
    : handler_(std::make_shared<BrowserHandler>(std::move(portal_hosts))),
      js_bridge_(std::make_shared<CefJSBridge>()) {
  // The handler now calls back into this object; the destructor undoes this first.
  handler_->SetHandlerDelegate(this);
}

CefControlBase::~CefControlBase() {
  // Cleared first so events raised while the browser closes find no delegate and never reach a
  // half-destroyed control.
  handler_->SetHandlerDelegate(nullptr);
  if (CefRefPtr<CefBrowser> browser = handler_->GetBrowser()) browser->Close();
  handler_->SetBrowser(nullptr);
}

bool CefControlBase::CreateBrowser(const std::string& url) {
  // A second call returns true without loading the new url; the first browser and its page stay.
  if (handler_->GetBrowser()) return true;
  // Every frame gets the script, sub-frames too: a load end reaches the program for the main frame only.
  CefBrowserSettings settings;
  settings.frame_script = LoadEndScript();
  settings.error_page_html = LoadFailedPage();
  // The handler becomes the browser's client here, which is why it has to be shared-owned already.
  CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(handler_, CefString(url), settings);
  // No browser comes back without an initialised runtime; the handler then keeps none and the
  // other methods stay no-ops.
  if (!browser) return false;
  handler_->SetBrowser(browser);
  return true;
}

void* CefControlBase::NativeWidget() const {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  return browser ? browser->NativeWidget() : nullptr;
}

void CefControlBase::LoadURL(const CefString& url) {
  if (CefRefPtr<CefBrowser> browser = handler_->GetBrowser()) browser->LoadURL(url);
}

void CefControlBase::Reload() {
  if (CefRefPtr<CefBrowser> browser = handler_->GetBrowser()) browser->Reload();
}

bool CefControlBase::CanGoBack() const {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  return browser && browser->CanGoBack();
}

void CefControlBase::GoBack() {
  if (CefRefPtr<CefBrowser> browser = handler_->GetBrowser()) browser->GoBack();
}

CefString CefControlBase::GetURL() const {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  return main ? main->GetURL() : CefString();
}

CefString CefControlBase::GetCommittedURL() const {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  return browser ? browser->GetCommittedURL() : CefString();
}

void CefControlBase::ExecuteJavaScript(const CefString& code) {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  if (main) main->ExecuteJavaScript(code, main->GetURL(), 0);
}

bool CefControlBase::RegisterCppFunc(const std::wstring& function_name, HostFunction function, bool global_function) {
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();
  // Functions can only be registered once a browser exists; before CreateBrowser this returns
  // false.
  if (!browser || !js_bridge_) return false;
  const CefString name(CefString(function_name).ToString());
  // A global function is registered with a null browser, otherwise with this control's browser;
  // the bridge decides what each means.
  return js_bridge_->RegisterHostFunction(name, std::move(function), global_function ? nullptr : browser, false);
}

void CefControlBase::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {
  if (on_load_start_) on_load_start_();
}

void CefControlBase::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int httpStatusCode) {
  if (on_load_end_) on_load_end_(httpStatusCode);
}

void CefControlBase::OnLoadError(CefRefPtr<CefBrowser>, const CefString& errorText, const CefString&) {
  if (on_load_error_) on_load_error_(errorText.ToString());
}

void CefControlBase::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefMenuModel& model) {
  // An empty model is what keeps any context menu from showing.
  model.Clear();
}

// The browser stays: WebKit starts a fresh render process for the next load.
void CefControlBase::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, CefTerminationStatus status) {
  // Any status other than EndedByProgram is traced as a crash.
  platform::OutputDebugString(std::string("browser: render process ended (") +
                              (status == CefTerminationStatus::EndedByProgram ? "by the program" : "crashed") + ")");
  if (on_render_gone_) on_render_gone_();
}

void CefControlBase::OnGotFocus(CefRefPtr<CefBrowser>) {
  if (on_got_focus_) on_got_focus_();
}

bool CefControlBase::OnExecuteHostFunction(const CefString& function_name, const CefString& params, int request_id,
                                           CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (!js_bridge_) return false;
  // Recorded before the call runs, so js_callback_thread_id() names the thread that served the
  // latest page request; -1 until the first one.
  js_callback_thread_id_ = nbase::ThreadManager::CurrentThreadId();
  return js_bridge_->ExecuteHostFunction(function_name, params, request_id, std::move(browser), std::move(frame));
}

bool CefControlBase::OnExecuteCallRequest(const CefString& function_name, const CefString& params, int request_id,
                                          CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (!js_bridge_) return false;
  js_callback_thread_id_ = nbase::ThreadManager::CurrentThreadId();
  return js_bridge_->ExecuteCallRequest(function_name, params, request_id, std::move(browser), std::move(frame));
}

// No operation of this program waits on a page function's result, so there is nothing to hand it to.
bool CefControlBase::OnHostCallbackResult(int, const CefString&) { return false; }

}  // namespace nim_comp
