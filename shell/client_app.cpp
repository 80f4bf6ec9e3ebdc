/*
 * Render-process handlers built around one lazily made bridge. That bridge is shared by the
 * extension handler, each portal frame's external.CallRequest and the program's replies. Releasing
 * a context drops that context's callbacks and the frame's page functions. CefCreateRenderApp
 * builds the app from the host list passed as start-up extra info.
 */
#include "shell/client_app.h"

#include "browser/render/cef_extension.h"
#include "browser/render/cef_v8_value.h"
#include "shell/cef_js_handler.h"
#include "shell/portal_page_origin.h"

namespace nim_comp {

const char* ClientApp::ExtensionScript() {
  // When the first argument is a function, it goes to the native call as it is. Otherwise it is
  // JSON-stringified and the second argument follows it. Both native functions resolve to the
  // registered extension handler.
  return R"JS(var NimCefWebInstance = {};
(() => {
  NimCefWebInstance.call = (functionName, arg1, arg2) => {
    if (typeof arg1 === 'function') {
      native function call();
      return call(functionName, arg1);
    } else {
      const jsonString = JSON.stringify(arg1);
      return call(functionName, jsonString, arg2);
    }
  };
  NimCefWebInstance.register = (functionName, callback) => {
    native function register();
    return register(functionName, callback);
  };
})();
)JS";
}

std::shared_ptr<CefJSRenderBridge> ClientApp::Bridge() {
  // Made on first use and the same instance after that, whichever handler asks first.
  if (!bridge_) bridge_ = std::make_shared<CefJSRenderBridge>();
  return bridge_;
}

void ClientApp::OnWebKitInitialized() {
  CefRegisterExtension(L"v8/extern", CefString(ExtensionScript()),
                       std::make_shared<CefJSHandler>(Bridge(), portal_hosts_));
}

// Only makes sure the bridge exists before any page context is created.
void ClientApp::OnBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefListValue>) { Bridge(); }

void ClientApp::OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  // Only portal pages get an entry point; other frames keep whatever "external" they have.
  if (!frame || !IsPortalPageUrl(frame->GetURL().ToString(), portal_hosts_)) return;
  // A new handler for each portal context, all sharing the one bridge.
  auto handler = std::make_shared<CefJSHandler>(Bridge(), portal_hosts_);
  CefRefPtr<CefV8Value> external = CefV8Value::CreateObject(nullptr, nullptr);
  context->GetGlobal()->SetValue(L"external", external, V8_PROPERTY_ATTRIBUTE_NONE);
  external->SetValue(L"CallRequest", CefV8Value::CreateFunction(L"CallRequest", handler), V8_PROPERTY_ATTRIBUTE_NONE);
}

void ClientApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  Bridge()->RemoveCallbacksOfContext(context);
  Bridge()->ReleasePageFunctionsOfFrame(frame);
}

void ClientApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode> node) {
  const bool editable = node && node->IsEditable();
  // Only changes are sent. Because the field starts false, a first focus on a non-editable node
  // sends nothing.
  if (editable == last_editable_focus_) return;
  last_editable_focus_ = editable;
  auto message = CefProcessMessage::Create(L"FocusedNodeChanged");
  message->GetArgumentList()->SetBool(0, editable);
  // Sent through the main frame whichever frame holds focus; without a browser or main frame
  // nothing is sent.
  if (CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr)
    main->SendProcessMessage(PID_BROWSER, message);
}

bool ClientApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefProcessId,
                                         CefRefPtr<CefProcessMessage> message) {
  const CefString name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Argument layout for the first two replies: request or callback id, success flag, then the
  // result string.
  if (name == L"CallRequest") {
    Bridge()->OnCallRequestReply(args->GetInt(0), args->GetBool(1), args->GetString(2));
  } else if (name == L"ExecuteJsCallback") {
    Bridge()->ExecuteJSCallbackFunc(args->GetInt(0), args->GetBool(1), args->GetString(2));
  } else if (name == L"CallJsFunction" && browser) {
    const int64_t frame_id = args->GetInt(3);
    // A negative frame id means the main frame; otherwise the frame is looked up by id.
    CefRefPtr<CefFrame> frame = frame_id < 0 ? browser->GetMainFrame() : browser->GetFrame(frame_id);
    Bridge()->CallPageFunction(args->GetString(0), args->GetString(1), frame, args->GetInt(2));
  }
  // Returns false for every message, including the ones handled above.
  return false;
}

}  // namespace nim_comp

CefRefPtr<CefApp> CefCreateRenderApp() {
  std::vector<std::string> hosts;
  CefRefPtr<CefListValue> info = CefGetRenderExtraInfo();
  // Each entry of the start-up extra info is taken as one portal host.
  for (size_t i = 0; i < info->GetSize(); ++i) hosts.push_back(info->GetString(i).ToString());
  return std::make_shared<nim_comp::ClientApp>(std::move(hosts));
}
