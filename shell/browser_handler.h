/*
 * Declares the browser's client and the interface its owner implements to receive events. The
 * handler answers the runtime's requests for its load, context-menu, request and focus handlers
 * with itself through shared_from_this, so it must be owned by a std::shared_ptr before the
 * runtime asks. The delegate is a raw pointer the handler never owns, and the owner must clear it
 * before it is destroyed. The browser is held here, which keeps it alive until
 * SetBrowser(nullptr).
 */
#pragma once
// The client of a browser control's browser: it keeps the browser, passes load, context-menu and render-process
// events to its delegate (the control), and dispatches the bridge's messages. Requests are taken only when both
// the page shown and the frame that sent them are portal pages; others are traced and dropped unanswered. A request
// goes on with the frame that sent it, which the answer goes back through.

#include <memory>
#include <string>
#include <vector>

#include "browser/cef_client.h"

namespace nim_comp {

class BrowserHandler : public CefClient,
                       public CefLoadHandler,
                       public CefContextMenuHandler,
                       public CefRequestHandler,
                       public CefFocusHandler,
                       public std::enable_shared_from_this<BrowserHandler> {
 public:
  // The receiving side of every forwarded event; held unowned by the handler.
  class HandlerDelegate {
   public:
    virtual ~HandlerDelegate() = default;
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, const CefString& errorText, const CefString& url) = 0;
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefMenuModel& model) = 0;
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, CefTerminationStatus status) = 0;
    virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) = 0;
    // The function name and parameter string come from the page with its request id; browser and
    // frame are those of the sender, for the answer.
    virtual bool OnExecuteHostFunction(const CefString& function_name, const CefString& params, int request_id,
                                       CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    virtual bool OnExecuteCallRequest(const CefString& function_name, const CefString& params, int request_id,
                                      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    // The answer of a page function called from the program: its callback id and the result as
    // JSON.
    virtual bool OnHostCallbackResult(int callback_id, const CefString& json) = 0;
  };

  // The hosts against which both the shown page and the sending frame are matched; an empty list
  // refuses every bridge request.
  explicit BrowserHandler(std::vector<std::string> portal_hosts) : portal_hosts_(std::move(portal_hosts)) {}

  // Not owned; nullptr makes each forwarder a no-op.
  void SetHandlerDelegate(HandlerDelegate* delegate) { delegate_ = delegate; }
  void SetBrowser(CefRefPtr<CefBrowser> browser) { browser_ = std::move(browser); }
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  // True after the render side reported focus on an editable node; reset when the render process
  // ends.
  bool IsCurFieldEditable() const { return focus_on_editable_field_; }

  // shared_from_this requires an owning std::shared_ptr; otherwise it throws std::bad_weak_ptr.
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return shared_from_this(); }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return shared_from_this(); }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return shared_from_this(); }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return shared_from_this(); }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& errorText,
                   const CefString& failedUrl) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefMenuModel& model) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, CefTerminationStatus status) override;
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

 private:
  bool FromPortalPage(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefFrame>& frame) const;

  std::vector<std::string> portal_hosts_;
  HandlerDelegate* delegate_ = nullptr;
  // The single place the browser is kept; CefControlBase looks it up here for each operation.
  CefRefPtr<CefBrowser> browser_;
  bool focus_on_editable_field_ = false;
};

}  // namespace nim_comp
