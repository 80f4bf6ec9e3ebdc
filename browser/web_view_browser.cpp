/*
 * Drives one WebKit web view for the program: it builds the view, turns WebKit's load, TLS,
 * context-menu, message, crash and focus signals into calls on the client's handlers, and moves
 * program calls onto the GLib main thread. Load reporting is a small state machine over
 * failed_url_, retrying_after_tls_, showing_error_page_ and navigations_: a failure is reported
 * once, the finish then ends with status 0, and an error page follows from an idle callback unless
 * the program navigated meanwhile. The URL fields are guarded by url_lock_.
 */
#include "browser/web_view_browser.h"

#include <atomic>
#include <optional>
#include <utility>

#include "browser/process_message_codec.h"
#include "browser/web_view_document_frame.h"
#include "browser/web_view_main_frame.h"
#include "platform/trace/trace.h"

namespace cefrt {

namespace {

// Shared by every browser in the process; each new one takes the next value, starting at 1.
std::atomic<int> next_identifier{1};

// The PEM file's CAs vouch for `certificate` as the server `uri` names.
bool TrustedByExtraCa(const std::string& ca_file, const char* uri, GTlsCertificate* certificate) {
  // The CA file is loaded into a fresh database on every call, so each TLS error reads the file as
  // it is at that moment.
  if (ca_file.empty() || !uri || !certificate) return false;
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(ca_file.c_str(), &error);
  if (!database) {
    g_clear_error(&error);
    return false;
  }
  // Port 443 is used when the URI gives none; the parsed address is the identity the chain must
  // match.
  GSocketConnectable* identity = g_network_address_parse_uri(uri, 443, nullptr);
  // Starts as an error, so a URI that does not parse is never trusted.
  GTlsCertificateFlags flags = G_TLS_CERTIFICATE_GENERIC_ERROR;
  if (identity) {
    flags = g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                        nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
  }
  g_object_unref(database);
  // Trusted only when verification reports no flags at all.
  return flags == 0;
}

// Empty for a URI that does not parse or has no host.
std::string HostOf(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  return host;
}

// A task queued for the main thread; the weak pointer lets it be skipped when the browser is gone
// before it runs.
struct UiTask {
  std::weak_ptr<WebViewBrowser> browser;
  std::function<void(WebViewBrowser&)> task;
};

}  // namespace

CefRefPtr<WebViewBrowser> WebViewBrowser::Create(WebKitWebContext* context, CefRefPtr<CefClient> client,
                                                 const std::string& extra_ca_file) {
  // A shared owner is made before the main frame and the signals are set up, since both rely on
  // shared_from_this and weak_from_this, which cannot work inside the constructor.
  CefRefPtr<WebViewBrowser> browser(new WebViewBrowser(context, std::move(client), extra_ca_file));
  browser->main_frame_ = std::make_shared<WebViewMainFrame>(browser);
  browser->ConnectSignals();
  return browser;
}

WebViewBrowser::WebViewBrowser(WebKitWebContext* context, CefRefPtr<CefClient> client, std::string extra_ca_file)
    : identifier_(next_identifier++), context_(context), client_(std::move(client)),
      extra_ca_file_(std::move(extra_ca_file)) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, nullptr));
  // The view is created floating; ref_sink makes this object's reference the owning one, released
  // in Close.
  g_object_ref_sink(view_);
  g_object_unref(settings);
}

WebViewBrowser::~WebViewBrowser() { Close(); }

void WebViewBrowser::ConnectSignals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
  g_signal_connect(view_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUriChanged), this);
}

void WebViewBrowser::Close() {
  if (!view_) return;
  // Handlers are disconnected first, so destroying the view cannot call back into a browser that
  // is closing.
  g_signal_handlers_disconnect_by_data(view_, this);
  WebKitWebView* view = view_;
  // view_ is cleared before the destroy, so anything running during it sees a closed browser, and
  // a second Close returns at once.
  view_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  // Each handler lookup goes through client_, so once it is dropped no later handler call is made.
  client_.reset();
}

CefRefPtr<CefFrame> WebViewBrowser::GetMainFrame() { return view_ ? main_frame_ : nullptr; }

CefRefPtr<CefFrame> WebViewBrowser::GetFrame(int64_t identifier) {
  // Only a negative identifier names the main frame; any other identifier gives null.
  return identifier < 0 ? GetMainFrame() : nullptr;
}

void WebViewBrowser::AddFrameScript(const std::string& script) {
  if (!view_ || script.empty()) return;
  // Injected into every frame at document end, on each page loaded from now on.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), user_script);
  webkit_user_script_unref(user_script);
}

void WebViewBrowser::SetErrorPage(const std::string& html) { error_page_html_ = html; }

// A page of ours still on its way gives way to the program's navigation, and then its load is reported as the
// program's.
void WebViewBrowser::ProgramNavigates() {
  // The counter lets a pending error page see that a navigation came after it was scheduled.
  ++navigations_;
  showing_error_page_ = false;
}

void WebViewBrowser::LoadURL(const CefString& url) {
  const std::string address = url.ToString();
  // The address is copied into the task, since the task may run later on the main thread.
  RunOnUiThread([address](WebViewBrowser& self) {
    self.ProgramNavigates();
    webkit_web_view_load_uri(self.view_, address.c_str());
  });
}

void WebViewBrowser::Reload() {
  RunOnUiThread([](WebViewBrowser& self) {
    self.ProgramNavigates();
    webkit_web_view_reload(self.view_);
  });
}

bool WebViewBrowser::CanGoBack() const { return view_ && webkit_web_view_can_go_back(view_); }

void WebViewBrowser::GoBack() {
  RunOnUiThread([](WebViewBrowser& self) {
    self.ProgramNavigates();
    webkit_web_view_go_back(self.view_);
  });
}

bool WebViewBrowser::IsLoading() const { return view_ && webkit_web_view_is_loading(view_); }

std::string WebViewBrowser::CurrentUrl() const {
  std::lock_guard<std::mutex> hold(url_lock_);
  return url_;
}

CefString WebViewBrowser::GetCommittedURL() const {
  std::lock_guard<std::mutex> hold(url_lock_);
  return CefString(committed_url_);
}

void WebViewBrowser::RunOnUiThread(std::function<void(WebViewBrowser&)> task) {
  // On the main thread the task runs at once, or is dropped when the view is closed.
  if (g_main_context_is_owner(g_main_context_default())) {
    if (view_) task(*this);
    return;
  }
  // The GLib context owns the task until it has run (or is dropped).
  auto pending = std::make_unique<UiTask>(UiTask{weak_from_this(), std::move(task)});
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* work = static_cast<UiTask*>(data);
        if (auto browser = work->browser.lock(); browser && browser->view_) work->task(*browser);
        return G_SOURCE_REMOVE;
      },
      pending.release(), [](gpointer data) { std::unique_ptr<UiTask>(static_cast<UiTask*>(data)); });
}

// 0 when the view has no main resource or that resource has no response yet.
int WebViewBrowser::HttpStatusOfMainResource() const {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

// Written under the same lock that CurrentUrl and GetCommittedURL take when they read.
void WebViewBrowser::OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* browser = static_cast<WebViewBrowser*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  std::lock_guard<std::mutex> hold(browser->url_lock_);
  browser->url_ = uri ? uri : "";
}

// Every load the program hears of starts once and ends once. A load that fails (WebKit's own error, or WebKit
// putting an empty page in place of an address it will not load, as for a restricted port) reports its error and
// ends with status 0; then the page the program gave for failures is shown in WebKit's place, and its own load is
// not reported.
void WebViewBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // A strong reference keeps the browser alive through handler calls that might drop the program's
  // last reference.
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Our page for a failed load commits under the failed address, as the document now shown.
    const char* committed = webkit_web_view_get_uri(view);
    std::lock_guard<std::mutex> hold(browser->url_lock_);
    browser->committed_url_ = committed ? committed : "";
  }
  if (event == WEBKIT_LOAD_FINISHED && browser->retrying_after_tls_) {
    // The failed attempt ends here; the load the program asked for goes on.
    browser->retrying_after_tls_ = false;
    return;
  }
  // While our error page loads, every event is ignored until its finish clears the flag, so the
  // program hears nothing of that load.
  if (browser->showing_error_page_) {
    if (event == WEBKIT_LOAD_FINISHED) browser->showing_error_page_ = false;
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      browser->loading_url_ = address;
      browser->failed_url_.reset();
      if (CefRefPtr<CefLoadHandler> handler = browser->LoadHandler())
        handler->OnLoadStart(browser, browser->main_frame_);
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (address == "about:blank" && !browser->loading_url_.empty() && browser->loading_url_ != "about:blank")
        browser->LoadFailed("Not allowed to load this address", browser->loading_url_);
      break;
    case WEBKIT_LOAD_FINISHED: browser->LoadFinished(); break;
    default: break;
  }
}

gboolean WebViewBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  // During a TLS retry or while our error page loads, failures are hidden from the program.
  if (browser->retrying_after_tls_ || browser->showing_error_page_) return TRUE;
  // A load stopped for another one, or handed over to a download, is no failure: it just ends.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return TRUE;
  // When WebKit gives no URI, the address recorded when the load started is reported.
  browser->LoadFailed(error ? error->message : "", uri ? uri : browser->loading_url_);
  return TRUE;
}

CefRefPtr<CefLoadHandler> WebViewBrowser::LoadHandler() const {
  CefRefPtr<CefClient> client = client_;
  return client ? client->GetLoadHandler() : nullptr;
}

void WebViewBrowser::LoadFailed(const std::string& error_text, const std::string& url) {
  // Only the first failure of a load is reported; failed_url_ is cleared by the next start or by
  // LoadFinished.
  if (failed_url_) return;
  failed_url_ = url;
  if (CefRefPtr<CefLoadHandler> handler = LoadHandler())
    handler->OnLoadError(shared_from_this(), main_frame_, CefString(error_text), CefString(url));
}

void WebViewBrowser::LoadFinished() {
  // Taking the failure clears it, so it affects only this end: status 0 and, possibly, an error
  // page.
  const std::optional<std::string> failed = std::exchange(failed_url_, std::nullopt);
  if (CefRefPtr<CefLoadHandler> handler = LoadHandler())
    handler->OnLoadEnd(shared_from_this(), main_frame_, failed ? 0 : HttpStatusOfMainResource());
  // The page is shown only when the program gave one through SetErrorPage.
  if (failed && !error_page_html_.empty()) ShowErrorPageSoon(*failed);
}

// Our page follows from the loop, once the program has heard of the end; not when it has gone somewhere else by
// then.
void WebViewBrowser::ShowErrorPageSoon(const std::string& failed_url) {
  struct Pending {
    std::weak_ptr<WebViewBrowser> browser;
    std::string url;
    unsigned navigations;
  };
  // The current navigation count is captured; a LoadURL, Reload or GoBack before the idle callback
  // runs raises it, and the page is skipped.
  auto pending = std::make_unique<Pending>(Pending{weak_from_this(), failed_url, navigations_});
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* work = static_cast<Pending*>(data);
        auto browser = work->browser.lock();
        if (browser && browser->view_ && browser->navigations_ == work->navigations) {
          browser->showing_error_page_ = true;
          // The page is loaded as the failed URL's content, so it commits under that address, as
          // OnLoadChanged records.
          webkit_web_view_load_alternate_html(browser->view_, browser->error_page_html_.c_str(), work->url.c_str(),
                                              nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      pending.release(), [](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
}

// WebKit trusts the system store only; a server vouched for by the configured CA file is allowed for its host and
// the page loaded again.
gboolean WebViewBrowser::OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                     GTlsCertificateFlags, gpointer self) {
  auto* browser = static_cast<WebViewBrowser*>(self);
  // Not vouched for, or no host to allow: the error is left to WebKit and to other handlers.
  if (!TrustedByExtraCa(browser->extra_ca_file_, uri, certificate)) return FALSE;
  const std::string host = HostOf(uri);
  if (host.empty()) return FALSE;
  // The exception is recorded on the web context, so it holds for every view sharing that context,
  // for this certificate and host.
  webkit_web_context_allow_tls_certificate_for_host(browser->context_, certificate, host.c_str());
  // Set before the reload so that the end of the failed attempt and any failure reported for it
  // stay hidden from the program.
  browser->retrying_after_tls_ = true;
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

gboolean WebViewBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer self) {
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  CefRefPtr<CefClient> client = browser->client_;
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  if (!handler) return FALSE;
  std::vector<std::string> labels;
  const guint count = webkit_context_menu_get_n_items(menu);
  // Items are only counted: each label is its index as text, which is enough for the handler to
  // see how many there are and to clear them.
  for (guint i = 0; i < count; ++i) labels.emplace_back(std::to_string(i));
  CefMenuModel model(std::move(labels));
  handler->OnBeforeContextMenu(browser, browser->main_frame_, model);
  // Any item left keeps WebKit's menu as it is; clearing the model empties the menu, and returning
  // TRUE keeps it from being shown.
  if (model.GetCount() != 0) return FALSE;
  webkit_context_menu_remove_all(menu);
  return TRUE;
}

gboolean WebViewBrowser::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  std::optional<DecodedMessage> decoded =
      DecodeProcessMessage(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
  if (!decoded) {
    platform::OutputDebugString(std::string_view("browser: malformed message from a render process dropped"));
    return TRUE;
  }
  CefRefPtr<CefClient> client = browser->client_;
  if (!client) return TRUE;
  // The sender is a frame made from the decoded origin, so a reply through it can name that exact
  // document and process.
  auto sender = std::make_shared<WebViewDocumentFrame>(browser, std::move(decoded->origin));
  client->OnProcessMessageReceived(browser, sender, PID_RENDERER, decoded->message);
  return TRUE;
}

void WebViewBrowser::SendToRenderer(const CefProcessMessage& message, const MessageOrigin& target) {
  GVariant* parameters = EncodeProcessMessage(message, target);
  if (!parameters) return;
  // The floating variant is sunk and shared, so it survives until the queued task runs, which may
  // be after this call returns; the last copy of the task releases it.
  std::shared_ptr<GVariant> held(g_variant_ref_sink(parameters), g_variant_unref);
  RunOnUiThread([name = message.GetName().ToString(), held](WebViewBrowser& self) {
    webkit_web_view_send_message_to_page(self.view_, webkit_user_message_new(name.c_str(), held.get()), nullptr,
                                         nullptr, nullptr);
  });
}

void WebViewBrowser::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  CefRefPtr<CefClient> client = browser->client_;
  CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
  if (!handler) return;
  // Any reason other than the two below counts as a crash.
  CefTerminationStatus status = CefTerminationStatus::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) status = CefTerminationStatus::OutOfMemory;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) status = CefTerminationStatus::EndedByProgram;
  handler->OnRenderProcessTerminated(browser, status);
}

gboolean WebViewBrowser::OnFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
  auto browser = static_cast<WebViewBrowser*>(self)->shared_from_this();
  CefRefPtr<CefClient> client = browser->client_;
  CefRefPtr<CefFocusHandler> handler = client ? client->GetFocusHandler() : nullptr;
  if (handler) handler->OnGotFocus(browser);
  // FALSE lets the focus event go on to GTK's own handling.
  return FALSE;
}

}  // namespace cefrt
