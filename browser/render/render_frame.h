#pragma once
// A frame as a render process sees it: its WebKit frame, its current script context, and messages to the program.

#include <webkit2/webkit-web-extension.h>

#include <memory>

#include "browser/cef_frame.h"
#include "browser/render/cef_v8_context.h"

namespace cefrt {

class RenderBrowser;

class RenderFrame : public CefFrame {
 public:
  RenderFrame(WebKitFrame* frame, std::weak_ptr<RenderBrowser> browser);
  ~RenderFrame() override;
  RenderFrame(const RenderFrame&) = delete;
  RenderFrame& operator=(const RenderFrame&) = delete;

  bool IsValid() const override { return !browser_.expired(); }
  bool IsMain() const override;
  int64_t GetIdentifier() const override { return identifier_; }
  CefString GetURL() const override;
  CefRefPtr<CefBrowser> GetBrowser() const override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  // To the program only; the message carries the document whose script is running (else this frame's current one).
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return context_; }

  void set_context(CefRefPtr<CefV8Context> context) { context_ = std::move(context); }
  std::string Url() const;

 private:
  WebKitFrame* frame_;
  const int64_t identifier_;
  std::weak_ptr<RenderBrowser> browser_;
  CefRefPtr<CefV8Context> context_;
};

}  // namespace cefrt
