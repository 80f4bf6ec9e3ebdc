#pragma once
// The main frame of a program-side browser: its URL, script execution and messages to the render process.

#include <memory>

#include "browser/cef_frame.h"

namespace cefrt {

class WebViewBrowser;

class WebViewMainFrame : public CefFrame {
 public:
  explicit WebViewMainFrame(std::weak_ptr<WebViewBrowser> browser) : browser_(std::move(browser)) {}

  bool IsValid() const override { return !browser_.expired(); }
  bool IsMain() const override { return true; }
  int64_t GetIdentifier() const override { return -1; }
  CefString GetURL() const override;
  CefRefPtr<CefBrowser> GetBrowser() const override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  std::weak_ptr<WebViewBrowser> browser_;
};

}  // namespace cefrt
