#pragma once
// A frame of a browser. In the program's process the runtime offers the main frame (script execution, messages to
// the render process); in a render process every frame of a page, with its script context.

#include <cstdint>

#include "browser/cef_process_message.h"
#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"

class CefBrowser;
class CefV8Context;

class CefFrame {
 public:
  virtual ~CefFrame() = default;

  virtual bool IsValid() const = 0;
  virtual bool IsMain() const = 0;
  virtual int64_t GetIdentifier() const = 0;
  virtual CefString GetURL() const = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() const = 0;
  // Runs a script in the frame; the result is dropped. Any thread in the program's process.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  // Sends to the other side; messages with a kind that cannot cross are dropped. Any thread in the program's process.
  virtual void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
  // The frame's current script context (render processes only; null elsewhere).
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};
