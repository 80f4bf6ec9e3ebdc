#pragma once
// Events of a render process, all on its main thread.

#include "browser/cef_browser.h"
#include "browser/cef_list_value.h"
#include "browser/cef_process_message.h"
#include "browser/render/cef_dom_node.h"
#include "browser/render/cef_v8_context.h"

class CefRenderProcessHandler {
 public:
  virtual ~CefRenderProcessHandler() = default;
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> /*browser*/) {}
  // Every frame, every load, before the page's own scripts run.
  virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  // node is null when nothing is focused.
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

class CefApp {
 public:
  virtual ~CefApp() = default;
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Supplied by the program's render-side library: the application object of each render process.
CefRefPtr<CefApp> CefCreateRenderApp();
