#pragma once
// Keyboard focus of a browser's widget, on the UI thread.

#include "browser/cef_browser.h"

class CefFocusHandler {
 public:
  virtual ~CefFocusHandler() = default;
  virtual void OnGotFocus(CefRefPtr<CefBrowser> /*browser*/) {}
  virtual void OnTakeFocus(CefRefPtr<CefBrowser> /*browser*/, bool /*next*/) {}
};
