/*
 * Looks up a page's request in a table of host functions keyed by name and browser identifier,
 * runs the function on the UI thread, and sends its answer back as a process message through the
 * frame that asked. Registration takes the table's lock exclusively and lookup takes it shared.
 * Dispatch names the answer after the kind of request. An unknown name is answered with an error
 * at once. A GetSoftState page request whose answer has state 0 and progress 0 gets no answer at
 * all.
 */
#include "shell/cef_js_bridge.h"

#include <mutex>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "browser/cef_process_message.h"
#include "kit/nbase/thread_manager.h"

namespace nim_comp {

namespace {

// The answer carries the request id, the error flag and the text at arguments 0, 1 and 2. A null
// or invalid frame drops it, so a frame whose document has gone gets nothing.
void SendAnswer(const CefRefPtr<CefFrame>& frame, const char* name, int request_id, bool error,
                const CefString& answer) {
  if (!frame || !frame->IsValid()) return;
  auto message = CefProcessMessage::Create(CefString(name));
  message->GetArgumentList()->SetInt(0, request_id);
  message->GetArgumentList()->SetBool(1, error);
  message->GetArgumentList()->SetString(2, answer);
  frame->SendProcessMessage(PID_RENDERER, message);
}

// A software state answer of state 0 and progress 0 tells the page nothing: it is not sent.
bool IsEmptySoftState(const std::string& answer) {
  CefRefPtr<CefValue> value = CefParseJSON(CefString(answer), JSON_PARSER_RFC);
  // Text that is not a JSON object, such as "xx" or "[]", counts as not empty and is sent.
  if (!value || value->GetType() != VTYPE_DICTIONARY) return false;
  CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
  return dictionary->GetInt(L"state") == 0 && dictionary->GetInt(L"progress") == 0;
}

}  // namespace

bool CefJSBridge::RegisterHostFunction(const CefString& function_name, HostFunction function,
                                       CefRefPtr<CefBrowser> browser, bool replace) {
  // A null browser registers under -1, the key shared by every browser.
  const auto key = std::make_pair(function_name, browser ? browser->GetIdentifier() : -1);
  std::unique_lock<std::shared_mutex> hold(lock_);
  // Without replace, an existing entry is kept and the call reports false.
  if (!replace && host_functions_.count(key)) return false;
  host_functions_[key] = std::move(function);
  return true;
}

bool CefJSBridge::Find(const CefString& function_name, int browser_id, HostFunction& function) const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  auto found = host_functions_.find({function_name, browser_id});
  if (found == host_functions_.end()) return false;
  // The function is copied out so that it can run after the shared lock is released.
  function = found->second;
  return true;
}

bool CefJSBridge::ExecuteCallRequest(const CefString& function_name, const CefString& params, int request_id,
                                     CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  return Dispatch(AnswerKind::CallRequest, function_name, params, request_id, std::move(browser), std::move(frame));
}

bool CefJSBridge::ExecuteHostFunction(const CefString& function_name, const CefString& params, int request_id,
                                      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  return Dispatch(AnswerKind::ExecuteJsCallback, function_name, params, request_id, std::move(browser),
                  std::move(frame));
}

bool CefJSBridge::Dispatch(AnswerKind kind, const CefString& function_name, const CefString& params, int request_id,
                           CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (!browser || !frame) return false;
  const char* answer_name = kind == AnswerKind::CallRequest ? "CallRequest" : "ExecuteJsCallback";
  HostFunction function;
  bool found = Find(function_name, browser->GetIdentifier(), function);
  // Only ExecuteJsCallback falls back to the every-browser key, so a page's CallRequest for a
  // global function gets the unknown-function answer.
  if (!found && kind == AnswerKind::ExecuteJsCallback) found = Find(function_name, -1, function);
  if (!found) {
    SendAnswer(frame, answer_name, request_id, true, CefString(UnknownFunctionAnswer()));
    return false;
  }
  const bool soft_state_rule = kind == AnswerKind::CallRequest && function_name == L"GetSoftState";
  ReplyFunction reply = [frame, answer_name, request_id, soft_state_rule, kind](bool flag,
                                                                                const std::string& answer) {
    if (soft_state_rule && IsEmptySoftState(answer)) return;
    // A found function's answer to a page request always goes out as success.
    const bool error = kind == AnswerKind::CallRequest ? false : flag;
    SendAnswer(frame, answer_name, request_id, error, CefString(answer));
  };
  std::string params_utf8 = params.ToString();
  // Converted on the calling thread and run later on the UI thread, so Dispatch returns true
  // before any answer exists, and a function that never replies sends nothing.
  nbase::ThreadManager::PostTask(UI_THREAD_ID, [function = std::move(function), params_utf8 = std::move(params_utf8),
                                                reply = std::move(reply)]() { function(params_utf8, reply); });
  return true;
}

}  // namespace nim_comp
