#pragma once
// The native functions of the page bridge: "CallRequest" (on window.external) and "call" and "register" (behind
// NimCefWebInstance). A refused call returns false with the reason in `exception`: the page gets undefined and the
// reason is traced. Calls from a frame that is not a portal page are refused before anything is read.

#include <memory>
#include <string>
#include <vector>

#include "browser/render/cef_v8_handler.h"
#include "shell/cef_js_render_bridge.h"

namespace nim_comp {

class CefJSHandler : public CefV8Handler {
 public:
  CefJSHandler(std::shared_ptr<CefJSRenderBridge> bridge, std::vector<std::string> portal_hosts)
      : bridge_(std::move(bridge)), portal_hosts_(std::move(portal_hosts)) {}

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  bool ExecuteCallRequest(const CefV8ValueList& arguments, CefString& exception);
  bool ExecuteCall(const CefV8ValueList& arguments, CefString& exception);
  bool ExecuteRegister(const CefV8ValueList& arguments, CefString& exception);
  bool CalledFromPortalPage() const;

  std::shared_ptr<CefJSRenderBridge> bridge_;
  std::vector<std::string> portal_hosts_;
};

}  // namespace nim_comp
