#pragma once
// The script context of one frame for one page load. One object per JavaScriptCore context, so IsSame is identity;
// it stops being valid when its frame navigates or goes away. Each has a number of its own in the render process
// (its document, as messages name it).

#include <cstdint>
#include <memory>

#include "browser/cef_browser.h"
#include "browser/cef_frame.h"
#include "browser/cef_ref_ptr.h"

typedef struct _JSCContext JSCContext;
class CefV8Value;

class CefV8Context : public std::enable_shared_from_this<CefV8Context> {
 public:
  CefV8Context(JSCContext* context, std::weak_ptr<CefFrame> frame, std::weak_ptr<CefBrowser> browser);
  ~CefV8Context();
  CefV8Context(const CefV8Context&) = delete;
  CefV8Context& operator=(const CefV8Context&) = delete;

  // The context of the native function running now, else the one last entered; null outside both.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext() { return GetCurrentContext(); }
  static bool InContext() { return GetCurrentContext() != nullptr; }

  bool IsValid() const { return valid_; }
  uint64_t document() const { return document_; }
  void Invalidate() { valid_ = false; }
  bool IsSame(const CefRefPtr<CefV8Context>& that) const { return that.get() == this; }
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_.lock(); }
  CefRefPtr<CefFrame> GetFrame() const { return frame_.lock(); }
  CefRefPtr<CefV8Value> GetGlobal() const;

  bool Enter();
  bool Exit();
  // Evaluates `code`; false with the exception's text when it threw.
  bool Eval(const CefString& code, const CefString& script_url, int start_line, CefRefPtr<CefV8Value>& retval,
            CefString& exception);

  JSCContext* jsc() const { return context_; }

 private:
  JSCContext* context_;
  std::weak_ptr<CefFrame> frame_;
  std::weak_ptr<CefBrowser> browser_;
  const uint64_t document_;
  bool valid_ = true;
};
