#pragma once
// The page bridge in the program: the host functions pages may call, by (name, browser identifier; -1 for every
// browser), the dispatch of a page's request to the UI thread and the answer back through the frame that asked, so
// that it reaches the document that asked or nothing. The table has its own lock: functions are registered on the
// UI thread while requests are looked up (a page can call while a load end registers again).

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>

#include "browser/cef_browser.h"
#include "browser/cef_string.h"

namespace nim_comp {

using ReplyFunction = std::function<void(bool flag, const std::string& answer_utf8)>;
using HostFunction = std::function<void(const std::string& params_utf8, ReplyFunction reply)>;

class CefJSBridge {
 public:
  bool RegisterHostFunction(const CefString& function_name, HostFunction function, CefRefPtr<CefBrowser> browser,
                            bool replace);

  // A page's "CallRequest": the browser's own key only. False (and the error answer at once) for an unknown name.
  bool ExecuteCallRequest(const CefString& function_name, const CefString& params, int request_id,
                          CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  // "CallCppFunction": the browser's key, then the key for every browser; answered with "ExecuteJsCallback".
  bool ExecuteHostFunction(const CefString& function_name, const CefString& params, int request_id,
                           CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

  static const char* UnknownFunctionAnswer() { return R"({"message":"Function does not exist."})"; }

 private:
  enum class AnswerKind { CallRequest, ExecuteJsCallback };

  bool Dispatch(AnswerKind kind, const CefString& function_name, const CefString& params, int request_id,
                CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  bool Find(const CefString& function_name, int browser_id, HostFunction& function) const;

  mutable std::shared_mutex lock_;
  std::map<std::pair<CefString, int>, HostFunction> host_functions_;
};

}  // namespace nim_comp
