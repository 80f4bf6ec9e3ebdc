#include "browser/web_view_main_frame.h"

#include "browser/process_message_codec.h"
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
  browser->RunOnUiThread([script = std::move(script), url = std::move(url)](WebViewBrowser& self) {
    webkit_web_view_evaluate_javascript(self.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
  });
}

void WebViewMainFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  auto browser = browser_.lock();
  if (!browser || target != PID_RENDERER || !message) return;
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  copy->set_sender_url({});
  browser->RunOnUiThread([copy](WebViewBrowser& self) {
    GVariant* parameters = EncodeProcessMessage(*copy);
    if (!parameters) return;
    WebKitUserMessage* user_message =
        webkit_user_message_new(copy->GetName().ToString().c_str(), parameters);
    webkit_web_view_send_message_to_page(self.view(), user_message, nullptr, nullptr, nullptr);
  });
}

}  // namespace cefrt
