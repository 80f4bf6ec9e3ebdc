/*
 * Keeps a page's frame objects in a map keyed by WebKit frame identifier. Frames are made lazily
 * on first sight and found again by identifier, or by scanning for the one whose live script
 * context shows a given document.
 */
#include "browser/render/render_browser.h"

namespace cefrt {

RenderBrowser::RenderBrowser(WebKitWebPage* page)
    : page_(page), identifier_(static_cast<int>(webkit_web_page_get_id(page))) {}

CefRefPtr<RenderFrame> RenderBrowser::FrameFor(WebKitFrame* frame) {
  const auto identifier = static_cast<int64_t>(webkit_frame_get_id(frame));
  auto& slot = frames_[identifier];
  // The frame holds the browser only weakly, so it reports itself invalid once the browser object
  // is destroyed.
  if (!slot) slot = std::make_shared<RenderFrame>(frame, weak_from_this());
  return slot;
}

CefRefPtr<RenderFrame> RenderBrowser::FrameShowing(uint64_t document) const {
  for (const auto& [identifier, frame] : frames_) {
    CefRefPtr<CefV8Context> context = frame->GetV8Context();
    if (context && context->IsValid() && context->document() == document) return frame;
  }
  return nullptr;
}

CefRefPtr<CefFrame> RenderBrowser::GetMainFrame() {
  if (!page_) return nullptr;
  return GetFrame(main_frame_identifier_);
}

CefRefPtr<CefFrame> RenderBrowser::GetFrame(int64_t identifier) {
  auto found = frames_.find(identifier);
  return found == frames_.end() ? nullptr : found->second;
}

}  // namespace cefrt
