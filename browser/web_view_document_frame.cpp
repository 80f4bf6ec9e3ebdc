/*
 * Each call locks the weak browser first; renderer-bound messages carry this frame's origin and
 * are dropped once the browser is gone.
 */
#include "browser/web_view_document_frame.h"

#include "browser/web_view_browser.h"

namespace cefrt {

CefRefPtr<CefBrowser> WebViewDocumentFrame::GetBrowser() const { return browser_.lock(); }

void WebViewDocumentFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  auto browser = browser_.lock();
  if (browser && target == PID_RENDERER && message) browser->SendToRenderer(*message, origin_);
}

}  // namespace cefrt
