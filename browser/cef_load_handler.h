#pragma once
// Load events of a browser's main frame, on the UI thread. Every load that starts ends once; a load that fails
// reports its error first and ends with status 0.

#include "browser/cef_browser.h"

class CefLoadHandler {
 public:
  virtual ~CefLoadHandler() = default;
  virtual void OnLoadStart(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/) {}
  // httpStatusCode is 0 when no response arrived.
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, int /*httpStatusCode*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                           const CefString& /*errorText*/, const CefString& /*failedUrl*/) {}
};
