#pragma once
// Context menus of a browser, on the UI thread.

#include "browser/cef_browser.h"
#include "browser/cef_menu_model.h"

class CefContextMenuHandler {
 public:
  virtual ~CefContextMenuHandler() = default;
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                   CefMenuModel& /*model*/) {}
};
