#pragma once
// What a browser reports to the program: handlers by kind, and the messages its render processes send. Everything
// arrives on the UI thread (the default GLib context).

#include "browser/cef_browser.h"
#include "browser/cef_context_menu_handler.h"
#include "browser/cef_focus_handler.h"
#include "browser/cef_load_handler.h"
#include "browser/cef_process_message.h"
#include "browser/cef_request_handler.h"

class CefClient {
 public:
  virtual ~CefClient() = default;
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                        CefProcessId /*source*/, CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};
