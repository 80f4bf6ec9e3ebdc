#pragma once
// A page as a render process sees it: its frames by identifier (known from their first script context) and its
// message channel to the program's web view.

#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>

#include "browser/cef_browser.h"
#include "browser/render/render_frame.h"

namespace cefrt {

class RenderBrowser : public CefBrowser, public std::enable_shared_from_this<RenderBrowser> {
 public:
  explicit RenderBrowser(WebKitWebPage* page);

  int GetIdentifier() const override { return identifier_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  void LoadURL(const CefString&) override {}
  void Reload() override {}
  bool CanGoBack() const override { return false; }
  void GoBack() override {}
  bool IsLoading() const override { return false; }
  CefString GetCommittedURL() const override { return CefString(); }
  void* NativeWidget() const override { return nullptr; }
  void Close() override {}

  // The frame object for a WebKit frame, made on first sight.
  CefRefPtr<RenderFrame> FrameFor(WebKitFrame* frame);
  // The frame whose current script context is that document; null when the document is gone.
  CefRefPtr<RenderFrame> FrameShowing(uint64_t document) const;
  std::map<int64_t, CefRefPtr<RenderFrame>>& frames() { return frames_; }
  WebKitWebPage* page() const { return page_; }
  void PageGone() { page_ = nullptr; }
  // The main frame is known from its first script context.
  void set_main_frame_identifier(int64_t identifier) { main_frame_identifier_ = identifier; }

 private:
  WebKitWebPage* page_;  // not owned: WebKit keeps it while the page lives
  const int identifier_;
  int64_t main_frame_identifier_ = -1;
  std::map<int64_t, CefRefPtr<RenderFrame>> frames_;
};

}  // namespace cefrt
