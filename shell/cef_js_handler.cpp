/*
 * Validates the page's native calls and hands them to the shared render bridge. Execute refuses
 * everything when there is no bridge or the calling frame's URL is not a portal page. Otherwise it
 * sends the call, by exact function name, to one of three parsers. Each parser checks argument
 * count and types before it calls the bridge. A refusal writes the reason to exception and returns
 * false; an unknown name returns false with no reason.
 */
#include "shell/cef_js_handler.h"

#include "browser/render/cef_v8_context.h"
#include "browser/render/cef_v8_value.h"
#include "shell/portal_page_origin.h"

namespace nim_comp {

namespace {

// Builds the message from three parts so the member name sits between the fixed texts.
CefString MemberText(const char* first, const char* member, const char* last) {
  return CefString(std::string(first) + member + last);
}

CefString FailedToCall(const CefString& name) {
  return CefString("Failed to call function " + name.ToString() + ".");
}

}  // namespace

bool CefJSHandler::CalledFromPortalPage() const {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // With no current V8 context or no frame, the call counts as not coming from a portal page.
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  return frame && IsPortalPageUrl(frame->GetURL().ToString(), portal_hosts_);
}

bool CefJSHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>&, CefString& exception) {
  // Without a bridge the call fails with exception left empty.
  if (!bridge_) return false;
  if (!CalledFromPortalPage()) {
    exception = L"Calls are taken from portal pages only.";
    return false;
  }
  if (name == L"CallRequest") return ExecuteCallRequest(arguments, exception);
  if (name == L"call") return ExecuteCall(arguments, exception);
  if (name == L"register") return ExecuteRegister(arguments, exception);
  return false;
}

bool CefJSHandler::ExecuteCallRequest(const CefV8ValueList& arguments, CefString& exception) {
  // Expects exactly one object, for example CallRequest({fnName: 'f', params: '{}'}).
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsObject()) {
    exception = L"Invalid arguments; expecting a single object";
    return false;
  }
  const CefRefPtr<CefV8Value>& request = arguments[0];
  CefRefPtr<CefV8Value> function_name = request->GetValue(L"fnName");
  if (!function_name || !function_name->IsString()) {
    exception = MemberText("Invalid arguments; object member '", "fnName", "' is required and must have type string");
    return false;
  }
  CefRefPtr<CefV8Value> params = request->GetValue(L"params");
  // Only the string type is checked here; whether it holds valid JSON is not, and the text is
  // passed on unchanged.
  if (!params || !params->IsString()) {
    exception =
        MemberText("Invalid arguments; object member '", "params", "' is required and must have type JSON string");
    return false;
  }
  CefRefPtr<CefV8Value> on_success;
  // Both callbacks are optional: an absent one stays null and reaches the bridge as null, while a
  // present non-function is refused.
  if (request->HasValue(L"onSuccess")) {
    on_success = request->GetValue(L"onSuccess");
    if (!on_success || !on_success->IsFunction()) {
      exception = MemberText("Invalid arguments; object member '", "onSuccess", "' must have type function");
      return false;
    }
  }
  CefRefPtr<CefV8Value> on_failure;
  if (request->HasValue(L"onFailure")) {
    on_failure = request->GetValue(L"onFailure");
    if (!on_failure || !on_failure->IsFunction()) {
      exception = MemberText("Invalid arguments; '", "onFailure", "' must have type function");
      return false;
    }
  }
  const CefString name = function_name->GetStringValue();
  // A bridge refusal, such as a request id that is still waiting, is reported with the function
  // name.
  if (!bridge_->CallRequest(name, params->GetStringValue(), on_success, on_failure)) {
    exception = FailedToCall(name);
    return false;
  }
  return true;
}

bool CefJSHandler::ExecuteCall(const CefV8ValueList& arguments, CefString& exception) {
  auto is_string = [&](size_t i) { return i < arguments.size() && arguments[i] && arguments[i]->IsString(); };
  auto is_function = [&](size_t i) { return i < arguments.size() && arguments[i] && arguments[i]->IsFunction(); };
  // A single argument fits neither form, so it is refused early.
  if (arguments.size() < 2) {
    exception = L"Invalid arguments.";
    return false;
  }
  CefString params;
  CefRefPtr<CefV8Value> callback;
  // Two forms are accepted: call('f', fn) uses "{}" as params, and call('f', '{"a":1}', fn) passes
  // the second argument as params; extra trailing arguments are ignored.
  if (is_string(0) && is_function(1)) {
    params = L"{}";
    callback = arguments[1];
  } else if (arguments.size() >= 3 && is_string(0) && is_string(1) && is_function(2)) {
    params = arguments[1]->GetStringValue();
    callback = arguments[2];
  } else {
    exception = L"Invalid arguments.";
    return false;
  }
  const CefString name = arguments[0]->GetStringValue();
  if (!bridge_->CallCppFunction(name, params, callback)) {
    exception = FailedToCall(name);
    return false;
  }
  return true;
}

bool CefJSHandler::ExecuteRegister(const CefV8ValueList& arguments, CefString& exception) {
  if (arguments.size() < 2 || !arguments[0] || !arguments[0]->IsString() || !arguments[1] ||
      !arguments[1]->IsFunction()) {
    exception = L"Invalid arguments.";
    return false;
  }
  // With replace false, registering a name a second time in the same frame fails instead of
  // overwriting the first function.
  if (!bridge_->RegisterPageFunction(arguments[0]->GetStringValue().ToString(), arguments[1], false)) {
    exception = L"Failed to register function.";
    return false;
  }
  return true;
}

}  // namespace nim_comp
