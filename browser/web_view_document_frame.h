#pragma once
// A frame as the program meets it in a message from a render process: the document that sent the message. What
// the program sends through it reaches that document only, and only while it lives; once its render process has
// ended or its frame has moved on, it is dropped. It is there to be answered: the program runs page scripts
// through the main frame, and ExecuteJavaScript here runs nothing.

#include <memory>

#include "browser/cef_frame.h"
#include "browser/message_origin.h"

namespace cefrt {

class WebViewBrowser;

class WebViewDocumentFrame : public CefFrame {
 public:
  WebViewDocumentFrame(std::weak_ptr<WebViewBrowser> browser, MessageOrigin origin)
      : browser_(std::move(browser)), origin_(std::move(origin)) {}

  bool IsValid() const override { return !browser_.expired(); }
  bool IsMain() const override { return origin_.main_frame; }
  int64_t GetIdentifier() const override { return origin_.frame; }
  // The address the document had when it sent the message.
  CefString GetURL() const override { return CefString(origin_.url); }
  CefRefPtr<CefBrowser> GetBrowser() const override;
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  std::weak_ptr<WebViewBrowser> browser_;
  MessageOrigin origin_;
};

}  // namespace cefrt
