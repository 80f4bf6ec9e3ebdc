#pragma once
// The render thread's stack of current script contexts: a native function's context while it runs, and contexts
// entered by the program. Render main thread only.

#include <vector>

#include "browser/render/cef_v8_context.h"

typedef struct _JSCContext JSCContext;

namespace cefrt {

void PushContext(CefRefPtr<CefV8Context> context);
void PopContext();
CefRefPtr<CefV8Context> TopContext();

// The wrapper of a live JavaScriptCore context (made on first sight, the same one afterwards).
CefRefPtr<CefV8Context> ContextFor(JSCContext* context);
void RegisterContext(const CefRefPtr<CefV8Context>& context);
void ForgetContext(JSCContext* context);

class ScopedCurrentContext {
 public:
  explicit ScopedCurrentContext(JSCContext* context);
  ~ScopedCurrentContext();
  ScopedCurrentContext(const ScopedCurrentContext&) = delete;
  ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;
};

}  // namespace cefrt
