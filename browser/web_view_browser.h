#pragma once
// The program-side browser over a WebKitWebView. WebKit signals become the client's events; every WebKit call runs
// on the UI thread, and calls from other threads are passed there through the default GLib context (dropped when
// the browser has closed by then).

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "browser/cef_browser.h"
#include "browser/cef_client.h"
#include "browser/message_origin.h"

namespace cefrt {

class WebViewMainFrame;

class WebViewBrowser : public CefBrowser, public std::enable_shared_from_this<WebViewBrowser> {
 public:
  static CefRefPtr<WebViewBrowser> Create(WebKitWebContext* context, CefRefPtr<CefClient> client,
                                          const std::string& extra_ca_file);
  ~WebViewBrowser() override;

  int GetIdentifier() const override { return identifier_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  void LoadURL(const CefString& url) override;
  void Reload() override;
  bool CanGoBack() const override;
  void GoBack() override;
  bool IsLoading() const override;
  CefString GetCommittedURL() const override;
  void* NativeWidget() const override { return view_; }
  void Close() override;

  // UI thread; null once closed.
  WebKitWebView* view() const { return view_; }
  // Runs `script` in every frame of every page from now on, once the frame's document has been read. UI thread.
  void AddFrameScript(const std::string& script);
  // What a failed load shows instead of WebKit's page (empty: the view keeps what it showed). UI thread.
  void SetErrorPage(const std::string& html);
  // The main frame's address as last seen on the UI thread; any thread.
  std::string CurrentUrl() const;
  // Runs `task` on the UI thread with this browser, at once when already there; nothing when it closed meanwhile.
  void RunOnUiThread(std::function<void(WebViewBrowser&)> task);
  // Sends to the page's render process, for the document `target` names (for whichever document takes it when it
  // names none). Any thread: the message is encoded at once, so the caller may change it afterwards.
  void SendToRenderer(const CefProcessMessage& message, const MessageOrigin& target);

 private:
  WebViewBrowser(WebKitWebContext* context, CefRefPtr<CefClient> client, std::string extra_ca_file);
  void ConnectSignals();

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, gpointer self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, gpointer self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean OnFocusIn(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void OnUriChanged(WebKitWebView* view, GParamSpec* spec, gpointer self);

  int HttpStatusOfMainResource() const;
  void ProgramNavigates();
  CefRefPtr<CefLoadHandler> LoadHandler() const;
  void LoadFailed(const std::string& error_text, const std::string& url);
  void LoadFinished();
  void ShowErrorPageSoon(const std::string& failed_url);

  const int identifier_;
  WebKitWebContext* context_;
  CefRefPtr<CefClient> client_;
  std::string extra_ca_file_;
  WebKitWebView* view_ = nullptr;
  CefRefPtr<WebViewMainFrame> main_frame_;
  bool retrying_after_tls_ = false;
  std::string error_page_html_;
  std::string loading_url_;                // of the load under way
  std::optional<std::string> failed_url_;  // set once the load under way has failed
  bool showing_error_page_ = false;        // our page's load is under way
  unsigned navigations_ = 0;               // asked for by the program
  mutable std::mutex url_lock_;
  std::string url_;
  std::string committed_url_;
};

}  // namespace cefrt
