#pragma once
// The page bridge inside a render process: it turns page calls into "CallRequest" messages to the program, keeps
// each call's callbacks under its request id until the answer comes, and keeps the functions pages register. One
// per render process, shared by the application object and every native-function handler; render thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "browser/render/cef_v8_context.h"
#include "browser/render/cef_v8_value.h"

namespace nim_comp {

class CefJSRenderBridge {
 public:
  using Callback = std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>;

  bool CallRequest(const CefString& function_name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                   CefRefPtr<CefV8Value> on_failure);
  bool CallCppFunction(const CefString& function_name, const CefString& params, CefRefPtr<CefV8Value> callback);
  bool RegisterPageFunction(const std::string& function_name, CefRefPtr<CefV8Value> function, bool replace);

  bool OnCallRequestReply(int request_id, bool error, const CefString& answer);
  bool ExecuteJSCallbackFunc(int request_id, bool error, const CefString& answer);
  bool CallPageFunction(const CefString& function_name, const CefString& json, CefRefPtr<CefFrame> frame,
                        int callback_id);

  // Drops what belongs to a context that went away (its waiting callbacks and its frame's page functions).
  void RemoveCallbacksOfContext(const CefRefPtr<CefV8Context>& context);
  void ReleasePageFunctionsOfFrame(const CefRefPtr<CefFrame>& frame);

  size_t waiting_requests() const { return success_callbacks_.size(); }
  void set_next_request_id_for_test(int32_t id) { next_request_id_ = id; }

 private:
  bool SendRequest(const CefString& function_name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                   CefRefPtr<CefV8Value> on_failure, bool keep_failure);

  int32_t next_request_id_ = 0;
  std::map<int32_t, Callback> success_callbacks_;
  std::map<int32_t, Callback> failure_callbacks_;
  std::map<std::pair<std::string, int64_t>, CefRefPtr<CefV8Value>> page_functions_;
};

}  // namespace nim_comp
