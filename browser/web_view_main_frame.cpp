/*
 * Each call locks the weak browser, so once it is gone the URL comes back empty and scripts and
 * messages are dropped.
 */
#include "browser/web_view_main_frame.h"

#include "browser/web_view_browser.h"

namespace cefrt {

CefString WebViewMainFrame::GetURL() const {
  auto browser = browser_.lock();
  return browser ? CefString(browser->CurrentUrl()) : CefString();
}

CefRefPtr<CefBrowser> WebViewMainFrame::GetBrowser() const { return browser_.lock(); }

void WebViewMainFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  auto browser = browser_.lock();
  if (!browser) return;
  std::string script = code.ToString();
  std::string url = script_url.ToString();
  // Code and URL are copied into owned strings so the task needs nothing from the caller; it runs
  // in the default script world, with start_line ignored and the result discarded.
  browser->RunOnUiThread([script = std::move(script), url = std::move(url)](WebViewBrowser& self) {
    webkit_web_view_evaluate_javascript(self.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
  });
}

void WebViewMainFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  auto browser = browser_.lock();
  // An empty origin names no document, so whichever document takes the message receives it.
  if (browser && target == PID_RENDERER && message) browser->SendToRenderer(*message, MessageOrigin{});
}

}  // namespace cefrt
