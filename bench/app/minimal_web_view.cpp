// The plainest WebKitGTK program that shows a page of the devportal: one window the main window's size holding one
// web view, a website data folder of its own, no proxy, the program's WebKit settings (no hardware acceleration, the
// document-viewer cache model), and the devportal's test CA trusted for the page's host (a certificate the CA vouches
// for is allowed and the page loaded again, as WebKitGTK programs trust a private CA).
//   minimal_web_view <url> <CA PEM file> <data folder>
// It runs until it is ended.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

struct Trust {
  GTlsCertificate* ca = nullptr;
};

gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
  auto* trust = static_cast<Trust*>(data);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return FALSE;
  const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  GSocketConnectable* identity = g_network_address_parse_uri(uri, 443, nullptr);
  const GTlsCertificateFlags problems = g_tls_certificate_verify(certificate, identity, trust->ca);
  if (identity) g_object_unref(identity);
  if (problems != 0) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host.c_str());
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !gtk_init_check(&argc, &argv)) return 2;
  Trust trust;
  trust.ca = g_tls_certificate_new_from_file(argv[2], nullptr);
  if (!trust.ca) return 2;
  const std::string folder = argv[3];
  WebKitWebsiteDataManager* data = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", (folder + "/data").c_str(),
                   "base-cache-directory", (folder + "/cache").c_str(), nullptr));
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1010, 673);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), &trust);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
