#pragma once
// The application object of each render process: it registers the page entry points, gives portal frames their
// window.external, hands the program's answers to the bridge and reports whether the focused element takes text.
// The portal hosts arrive from the program with the process's start-up data.

#include <memory>
#include <string>
#include <vector>

#include "browser/render/cef_render_process_handler.h"
#include "shell/cef_js_render_bridge.h"

namespace nim_comp {

class ClientApp : public CefApp, public CefRenderProcessHandler, public std::enable_shared_from_this<ClientApp> {
 public:
  explicit ClientApp(std::vector<std::string> portal_hosts) : portal_hosts_(std::move(portal_hosts)) {}

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return shared_from_this(); }

  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> extra_info) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  // The page script that defines NimCefWebInstance.
  static const char* ExtensionScript();

 private:
  std::shared_ptr<CefJSRenderBridge> Bridge();

  std::vector<std::string> portal_hosts_;
  std::shared_ptr<CefJSRenderBridge> bridge_;
  bool last_editable_focus_ = false;
};

}  // namespace nim_comp
