/*
 * Implements a render-process frame: it holds a reference on its WebKit frame for as long as it
 * lives, evaluates script in its current context, and sends process messages to the program's web
 * view through its browser's page. Each outgoing message is stamped with an origin (URL, process
 * token, document, frame identifier, main flag), so the program can address a reply to that exact
 * document.
 */
#include "browser/render/render_frame.h"

#include "browser/process_message_codec.h"
#include "browser/render/render_browser.h"
#include "browser/render/render_process.h"
#include "browser/render/v8_context_stack.h"

namespace cefrt {

RenderFrame::RenderFrame(WebKitFrame* frame, std::weak_ptr<RenderBrowser> browser)
    : frame_(WEBKIT_FRAME(g_object_ref(frame))),
      identifier_(static_cast<int64_t>(webkit_frame_get_id(frame))),
      browser_(std::move(browser)) {}

RenderFrame::~RenderFrame() { g_object_unref(frame_); }

bool RenderFrame::IsMain() const { return webkit_frame_is_main_frame(frame_); }

std::string RenderFrame::Url() const {
  const char* uri = webkit_frame_get_uri(frame_);
  return uri ? uri : "";
}

CefString RenderFrame::GetURL() const { return CefString(Url()); }

CefRefPtr<CefBrowser> RenderFrame::GetBrowser() const { return browser_.lock(); }

void RenderFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  // Before the frame's first context, or after it is released, the code is silently dropped; the
  // result and any exception are discarded.
  if (!context_ || !context_->IsValid()) return;
  CefRefPtr<CefV8Value> ignored;
  CefString exception;
  context_->Eval(code, script_url, start_line, ignored, exception);
}

void RenderFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  auto browser = browser_.lock();
  if (target != PID_BROWSER || !message || !browser || !browser->page()) return;
  // The document whose script is running sent it; without one, this frame's current document.
  CefRefPtr<RenderFrame> sender;
  CefRefPtr<CefV8Context> document = TopContext();
  if (document) sender = std::dynamic_pointer_cast<RenderFrame>(document->GetFrame());
  if (!sender) document = context_;
  // When the running script's context belongs to another frame, that frame's URL, identifier and
  // main flag describe the sender, not this frame's.
  const RenderFrame& from = sender ? *sender : *this;
  const MessageOrigin origin{from.Url(), ProcessToken(), document ? document->document() : 0, from.GetIdentifier(),
                             from.IsMain()};
  GVariant* parameters = EncodeProcessMessage(*message, origin);
  if (!parameters) return;
  WebKitUserMessage* user_message = webkit_user_message_new(message->GetName().ToString().c_str(), parameters);
  webkit_web_page_send_message_to_view(browser->page(), user_message, nullptr, nullptr, nullptr);
}

}  // namespace cefrt
