/*
 * Links page calls in a render process to the browser process and routes the answers back.
 * SendRequest stores the callbacks under a fresh request id, together with the V8 context that was
 * current at call time, then posts a "CallRequest" message carrying the name, params and id. When
 * a reply arrives, OnCallRequestReply or ExecuteJSCallbackFunc looks up the id, enters the stored
 * context, runs the callback, exits and erases the entries. Page-registered functions are keyed by
 * name and frame identifier. CallPageFunction runs one with parsed JSON and sends an object result
 * back as "ExecuteCppCallback".
 */
#include "shell/cef_js_render_bridge.h"

#include "browser/cef_process_message.h"

namespace nim_comp {

namespace {

// The context's own JSON.<method>(value); null when it threw or is missing.
CefRefPtr<CefV8Value> CallJson(const CefRefPtr<CefV8Context>& context, const char* method,
                               CefRefPtr<CefV8Value> argument) {
  CefRefPtr<CefV8Value> json = context->GetGlobal()->GetValue(L"JSON");
  CefRefPtr<CefV8Value> function = json ? json->GetValue(CefString(method)) : nullptr;
  if (!function || !function->IsFunction()) return nullptr;
  // The JSON object itself is passed as `this`, as the native JSON methods require.
  return function->ExecuteFunction(json, {std::move(argument)});
}

void SendToProgram(const CefRefPtr<CefV8Context>& context, CefRefPtr<CefProcessMessage> message) {
  // Messages always go through the main frame, whichever frame made the call; with no browser or
  // main frame, nothing is sent.
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  if (main) main->SendProcessMessage(PID_BROWSER, std::move(message));
}

}  // namespace

bool CefJSRenderBridge::CallRequest(const CefString& function_name, const CefString& params,
                                    CefRefPtr<CefV8Value> on_success, CefRefPtr<CefV8Value> on_failure) {
  // Only this path stores a failure callback.
  return SendRequest(function_name, params, std::move(on_success), std::move(on_failure), true);
}

bool CefJSRenderBridge::CallCppFunction(const CefString& function_name, const CefString& params,
                                        CefRefPtr<CefV8Value> callback) {
  // Here a single callback serves both outcomes; ExecuteJSCallbackFunc tells them apart with a
  // boolean.
  return SendRequest(function_name, params, std::move(callback), nullptr, false);
}

bool CefJSRenderBridge::SendRequest(const CefString& function_name, const CefString& params,
                                    CefRefPtr<CefV8Value> on_success, CefRefPtr<CefV8Value> on_failure,
                                    bool keep_failure) {
  const int32_t id = next_request_id_;
  // After the id wraps around onto a request that is still unanswered, the new request is refused
  // rather than overwriting the old one.
  if (success_callbacks_.count(id)) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  auto message = CefProcessMessage::Create(L"CallRequest");
  message->GetArgumentList()->SetString(0, function_name);
  message->GetArgumentList()->SetString(1, params);
  message->GetArgumentList()->SetInt(2, id);
  // The entry is stored even when on_success is null; a reply for that id then returns false from
  // OnCallRequestReply.
  success_callbacks_[id] = {context, std::move(on_success)};
  if (keep_failure) failure_callbacks_[id] = {context, std::move(on_failure)};
  // Wraps as a 32-bit signed integer, without the undefined overflow of signed arithmetic.
  next_request_id_ = static_cast<int32_t>(static_cast<uint32_t>(next_request_id_) + 1u);
  // The entries are stored and the id advanced before sending, so a reply cannot name an id that
  // is not yet known.
  SendToProgram(context, std::move(message));
  return true;
}

bool CefJSRenderBridge::RegisterPageFunction(const std::string& function_name, CefRefPtr<CefV8Value> function,
                                             bool replace) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!frame) return false;
  // Pairing the name with the frame identifier lets different frames register the same name.
  const auto key = std::make_pair(function_name, frame->GetIdentifier());
  if (!replace && page_functions_.count(key)) return false;
  page_functions_[key] = std::move(function);
  return true;
}

bool CefJSRenderBridge::OnCallRequestReply(int request_id, bool error, const CefString& answer) {
  auto found = success_callbacks_.find(request_id);
  if (found == success_callbacks_.end()) return false;
  auto [context, on_success] = found->second;
  // For a stale context or a missing callback, the entries are kept and false is returned.
  if (!context || !on_success || !context->IsValid()) return false;
  if (!context->Enter()) return false;
  if (error) {
    // On error only the failure callback runs, with arguments (-1, answer); when there is none,
    // nothing runs, but the entries are still erased below.
    auto failure = failure_callbacks_.find(request_id);
    if (failure != failure_callbacks_.end() && failure->second.second)
      failure->second.second->ExecuteFunction(nullptr, {CefV8Value::CreateInt(-1), CefV8Value::CreateString(answer)});
  } else {
    on_success->ExecuteFunction(nullptr, {CefV8Value::CreateString(answer)});
  }
  context->Exit();
  // Erasing after Exit means each id is answered at most once.
  success_callbacks_.erase(request_id);
  failure_callbacks_.erase(request_id);
  return true;
}

bool CefJSRenderBridge::ExecuteJSCallbackFunc(int request_id, bool error, const CefString& answer) {
  auto found = success_callbacks_.find(request_id);
  if (found == success_callbacks_.end()) return false;
  auto [context, function] = found->second;
  if (!context || !function || !context->IsValid() || !context->Enter()) return false;
  // For example, answer "{\"a\":1}" calls the callback with (false, {a: 1}); text that fails to
  // parse gives undefined instead.
  CefRefPtr<CefV8Value> value = CallJson(context, "parse", CefV8Value::CreateString(answer));
  function->ExecuteFunction(nullptr, {CefV8Value::CreateBool(error), value ? value : CefV8Value::CreateUndefined()});
  context->Exit();
  success_callbacks_.erase(request_id);
  return true;
}

bool CefJSRenderBridge::CallPageFunction(const CefString& function_name, const CefString& json,
                                         CefRefPtr<CefFrame> frame, int callback_id) {
  if (!frame) return false;
  // Lookup succeeds only for the same frame that registered the function.
  auto found = page_functions_.find({function_name.ToString(), frame->GetIdentifier()});
  if (found == page_functions_.end()) return false;
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  if (!context || !found->second || !context->Enter()) return false;
  CefRefPtr<CefV8Value> argument = CallJson(context, "parse", CefV8Value::CreateString(json));
  CefRefPtr<CefV8Value> result =
      found->second->ExecuteFunction(nullptr, {argument ? argument : CefV8Value::CreateUndefined()});
  // Only object results, arrays included, are sent back; a primitive or undefined sends nothing,
  // yet true is still returned.
  if (result && result->IsObject()) {
    CefRefPtr<CefV8Value> text = CallJson(context, "stringify", result);
    if (text && text->IsString()) {
      auto message = CefProcessMessage::Create(L"ExecuteCppCallback");
      message->GetArgumentList()->SetString(0, text->GetStringValue());
      message->GetArgumentList()->SetInt(1, callback_id);
      SendToProgram(context, std::move(message));
    }
  }
  context->Exit();
  return true;
}

void CefJSRenderBridge::RemoveCallbacksOfContext(const CefRefPtr<CefV8Context>& context) {
  // Entries are matched by comparing the stored context pointer with the given one.
  std::erase_if(success_callbacks_, [&](const auto& entry) { return entry.second.first == context; });
  std::erase_if(failure_callbacks_, [&](const auto& entry) { return entry.second.first == context; });
}

void CefJSRenderBridge::ReleasePageFunctionsOfFrame(const CefRefPtr<CefFrame>& frame) {
  if (!frame) return;
  const int64_t identifier = frame->GetIdentifier();
  // Drops every name registered under this frame identifier.
  std::erase_if(page_functions_, [&](const auto& entry) { return entry.first.second == identifier; });
}

}  // namespace nim_comp
