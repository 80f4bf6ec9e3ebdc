#pragma once
// A browser control: one browser with its handler and its bridge, independent of where it is placed. A host puts
// NativeWidget() (an opaque toolkit widget) into its window. Events arrive on the UI thread; page calls to host
// functions run there as posted tasks. No context menu is ever shown, and every frame of every page, sub-frames
// included, runs the script that stops selection, dragging and the page's own context menu once its document has
// been read. A failed load reports its error and one load end (status 0), and shows a plain page of ours.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/browser_handler.h"
#include "shell/cef_js_bridge.h"

namespace nim_comp {

class CefControlBase : public BrowserHandler::HandlerDelegate {
 public:
  explicit CefControlBase(std::vector<std::string> portal_hosts);
  ~CefControlBase() override;
  CefControlBase(const CefControlBase&) = delete;
  CefControlBase& operator=(const CefControlBase&) = delete;

  // Makes the browser (once) and loads `url`; false without an initialised runtime.
  bool CreateBrowser(const std::string& url);
  void* NativeWidget() const;
  CefRefPtr<CefBrowser> GetBrowser() const { return handler_->GetBrowser(); }
  const std::shared_ptr<BrowserHandler>& handler() const { return handler_; }

  void LoadURL(const CefString& url);
  void Reload();
  bool CanGoBack() const;
  void GoBack();
  CefString GetURL() const;
  // The address of the document the browser shows (see CefBrowser::GetCommittedURL).
  CefString GetCommittedURL() const;
  // Runs a script in the main frame (any thread).
  void ExecuteJavaScript(const CefString& code);
  bool IsCurFieldEditable() const { return handler_->IsCurFieldEditable(); }

  bool RegisterCppFunc(const std::wstring& function_name, HostFunction function, bool global_function = false);

  void AttachLoadStart(std::function<void()> callback) { on_load_start_ = std::move(callback); }
  void AttachLoadEnd(std::function<void(int)> callback) { on_load_end_ = std::move(callback); }
  void AttachLoadError(std::function<void(const std::string&)> callback) { on_load_error_ = std::move(callback); }
  void AttachRenderProcessGone(std::function<void()> callback) { on_render_gone_ = std::move(callback); }
  void AttachGotFocus(std::function<void()> callback) { on_got_focus_ = std::move(callback); }

  int js_callback_thread_id() const { return js_callback_thread_id_; }
  static const char* LoadEndScript();
  // What a failed load shows, in the window's language.
  static const char* LoadFailedPage();

  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, const CefString& errorText, const CefString& url) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefMenuModel& model) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, CefTerminationStatus status) override;
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;
  bool OnExecuteHostFunction(const CefString& function_name, const CefString& params, int request_id,
                             CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool OnExecuteCallRequest(const CefString& function_name, const CefString& params, int request_id,
                            CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool OnHostCallbackResult(int callback_id, const CefString& json) override;

 private:
  std::shared_ptr<BrowserHandler> handler_;
  std::shared_ptr<CefJSBridge> js_bridge_;
  int js_callback_thread_id_ = -1;
  std::function<void()> on_load_start_;
  std::function<void(int)> on_load_end_;
  std::function<void(const std::string&)> on_load_error_;
  std::function<void()> on_render_gone_;
  std::function<void()> on_got_focus_;
};

}  // namespace nim_comp
