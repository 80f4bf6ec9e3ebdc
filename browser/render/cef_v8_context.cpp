/*
 * Wraps one JavaScriptCore context and holds a reference to it for the wrapper's life. Each
 * wrapper gets the next document number of the render process. Enter and Exit push and pop it on
 * the shared context stack that GetCurrentContext reads, so calls must pair in nesting order.
 */
#include "browser/render/cef_v8_context.h"

#include <jsc/jsc.h>

#include "browser/render/cef_v8_value.h"
#include "browser/render/v8_context_stack.h"

namespace {

// Starts at 1 so that no context gets 0, the number messages use for no document.
uint64_t next_document = 1;  // render thread only

}  // namespace

CefV8Context::CefV8Context(JSCContext* context, std::weak_ptr<CefFrame> frame, std::weak_ptr<CefBrowser> browser)
    : context_(JSC_CONTEXT(g_object_ref(context))),
      frame_(std::move(frame)),
      browser_(std::move(browser)),
      document_(next_document++) {}

CefV8Context::~CefV8Context() { g_object_unref(context_); }

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return cefrt::TopContext(); }

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() const {
  JSCValue* global = jsc_context_get_global_object(context_);
  auto wrapped = std::make_shared<CefV8Value>(global);
  // The global object comes with a reference of its own and the wrapper takes another, so one is
  // dropped here.
  g_object_unref(global);
  return wrapped;
}

bool CefV8Context::Enter() {
  if (!valid_) return false;
  cefrt::PushContext(shared_from_this());
  return true;
}

bool CefV8Context::Exit() {
  // Only the context on top may exit, which keeps the stack in nesting order.
  if (cefrt::TopContext().get() != this) return false;
  cefrt::PopContext();
  return true;
}

bool CefV8Context::Eval(const CefString& code, const CefString& script_url, int start_line,
                        CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (!valid_) return false;
  const std::string text = code.ToString();
  const std::string url = script_url.ToString();
  JSCValue* result = jsc_context_evaluate_with_source_uri(context_, text.c_str(), static_cast<gssize>(text.size()),
                                                          url.empty() ? nullptr : url.c_str(),
                                                          static_cast<guint>(start_line < 1 ? 1 : start_line));
  // The exception is cleared so that it does not show up as the failure of a later evaluation in
  // this context.
  if (JSCException* thrown = jsc_context_get_exception(context_)) {
    const char* message = jsc_exception_get_message(thrown);
    exception = CefString(std::string(message ? message : "exception"));
    jsc_context_clear_exception(context_);
    if (result) g_object_unref(result);
    return false;
  }
  retval = std::make_shared<CefV8Value>(result);
  if (result) g_object_unref(result);
  return true;
}
