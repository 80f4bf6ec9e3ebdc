#pragma once
// Render-process lifetime events of a browser, on the UI thread. After a termination the browser stays usable:
// the next load starts a fresh render process.

#include "browser/cef_browser.h"

enum class CefTerminationStatus {
  Crashed,        // the process died (signal or abnormal exit)
  OutOfMemory,
  EndedByProgram, // the program ended it
};

class CefRequestHandler {
 public:
  virtual ~CefRequestHandler() = default;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> /*browser*/, CefTerminationStatus /*status*/) {}
};
