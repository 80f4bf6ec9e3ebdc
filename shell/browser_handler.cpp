/*
 * Routes the runtime's browser events to the delegate and gates the bridge's messages on where
 * they come from. FromPortalPage requires both the main frame's URL and the sending frame's URL to
 * match the portal hosts given at construction. OnProcessMessageReceived keeps the editable-focus
 * flag, traces and refuses bridge messages that fail that check, and passes the rest to the
 * delegate with the sending frame. Each forwarder does nothing while no delegate is set, so
 * clearing the delegate silences the handler.
 */
#include "shell/browser_handler.h"

#include "platform/trace/trace.h"
#include "shell/portal_page_origin.h"

namespace nim_comp {

bool BrowserHandler::FromPortalPage(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefFrame>& frame) const {
  // A null browser, a missing main frame or a null sender frame each make the check fail.
  CefRefPtr<CefFrame> shown = browser ? browser->GetMainFrame() : nullptr;
  return shown && frame && IsPortalPageUrl(shown->GetURL().ToString(), portal_hosts_) &&
         IsPortalPageUrl(frame->GetURL().ToString(), portal_hosts_);
}

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId,
                                              CefRefPtr<CefProcessMessage> message) {
  const CefString name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == L"FocusedNodeChanged") {
    // Taken from any frame without the portal check; argument 0 is the flag that
    // IsCurFieldEditable reports.
    focus_on_editable_field_ = args->GetBool(0);
    return true;
  }
  // CallRequest goes to OnExecuteCallRequest and CallCppFunction to OnExecuteHostFunction, both
  // with argument 0 as the function name, 1 as the parameters and 2 as the request id;
  // ExecuteCppCallback carries the JSON in 0 and the callback id in 1.
  const bool request = name == L"CallRequest" || name == L"CallCppFunction";
  if (!request && name != L"ExecuteCppCallback") return false;
  if (!FromPortalPage(browser, frame)) {
    platform::OutputDebugString("bridge: refused " + name.ToString() + " \"" + args->GetString(0).ToString() +
                                "\" from " + (frame ? frame->GetURL().ToString() : std::string("nowhere")));
    return false;
  }
  if (name == L"ExecuteCppCallback") {
    if (delegate_) delegate_->OnHostCallbackResult(args->GetInt(1), args->GetString(0));
    return false;
  }
  if (delegate_) {
    if (name == L"CallRequest")
      delegate_->OnExecuteCallRequest(args->GetString(0), args->GetString(1), args->GetInt(2), browser, frame);
    else
      delegate_->OnExecuteHostFunction(args->GetString(0), args->GetString(1), args->GetInt(2), browser, frame);
  }
  return true;
}

void BrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (delegate_) delegate_->OnLoadStart(browser, frame);
}

void BrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  if (delegate_) delegate_->OnLoadEnd(browser, frame, httpStatusCode);
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& errorText,
                                 const CefString& failedUrl) {
  if (delegate_) delegate_->OnLoadError(browser, errorText, failedUrl);
}

void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefMenuModel& model) {
  if (delegate_) delegate_->OnBeforeContextMenu(browser, frame, model);
}

void BrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, CefTerminationStatus status) {
  // Cleared because the process that reported the focused field is gone; a new one reports afresh.
  focus_on_editable_field_ = false;
  if (delegate_) delegate_->OnRenderProcessTerminated(browser, status);
}

void BrowserHandler::OnGotFocus(CefRefPtr<CefBrowser> browser) {
  if (delegate_) delegate_->OnGotFocus(browser);
}

}  // namespace nim_comp
