/*
 * Holds two pieces of render-thread state: a stack of current contexts, pushed and popped in pairs
 * (as ScopedCurrentContext does), and a registry mapping each JavaScriptCore context to its
 * wrapper, held weakly.
 */
#include "browser/render/v8_context_stack.h"

#include <jsc/jsc.h>

#include <map>

namespace cefrt {

namespace {

std::vector<CefRefPtr<CefV8Context>>& Stack() {
  static std::vector<CefRefPtr<CefV8Context>> stack;
  return stack;
}

std::map<JSCContext*, std::weak_ptr<CefV8Context>>& Registry() {
  static std::map<JSCContext*, std::weak_ptr<CefV8Context>> registry;
  return registry;
}

}  // namespace

void PushContext(CefRefPtr<CefV8Context> context) { Stack().push_back(std::move(context)); }

void PopContext() {
  if (!Stack().empty()) Stack().pop_back();
}

CefRefPtr<CefV8Context> TopContext() { return Stack().empty() ? nullptr : Stack().back(); }

CefRefPtr<CefV8Context> ContextFor(JSCContext* context) {
  if (!context) return nullptr;
  auto found = Registry().find(context);
  if (found != Registry().end())
    if (auto live = found->second.lock()) return live;
  // For a context no frame registered, or whose wrapper has died, a wrapper with no frame or
  // browser is made; the registry holds it weakly, so it lives only while callers keep it.
  auto made = std::make_shared<CefV8Context>(context, std::weak_ptr<CefFrame>(), std::weak_ptr<CefBrowser>());
  Registry()[context] = made;
  return made;
}

void RegisterContext(const CefRefPtr<CefV8Context>& context) { Registry()[context->jsc()] = context; }

void ForgetContext(JSCContext* context) { Registry().erase(context); }

ScopedCurrentContext::ScopedCurrentContext(JSCContext* context) { PushContext(ContextFor(context)); }

ScopedCurrentContext::~ScopedCurrentContext() { PopContext(); }

}  // namespace cefrt
