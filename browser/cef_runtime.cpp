/*
 * Keeps one process-wide runtime state: a WebKit web context, the settings, and weak handles to
 * the browsers it created. CefInitialize builds the data manager and context, and passes the
 * extension folder and the extra info to render processes. CreateBrowserSync requires that state
 * and records each browser it creates. CefShutdown closes the browsers still alive, releases the
 * context and resets the state, so that initialisation can run again.
 */
#include "browser/cef_runtime.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "browser/web_view_browser.h"

namespace {

struct Runtime {
  WebKitWebContext* context = nullptr;
  CefSettings settings;
  // These handles are weak, so the runtime never keeps a browser alive. Expired entries are pruned
  // each time a browser is created.
  std::vector<std::weak_ptr<cefrt::WebViewBrowser>> browsers;
};

std::unique_ptr<Runtime> runtime;

GVariant* ExtraInfoVariant(const std::vector<std::string>& items) {
  GVariantBuilder builder;
  // The builder makes a GVariant array of strings, one element per item.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& item : items) g_variant_builder_add(&builder, "s", item.c_str());
  return g_variant_builder_end(&builder);
}

WebKitWebsiteDataManager* MakeDataManager(const std::string& cache_path) {
  // An empty cache path gives an ephemeral manager, so nothing is kept on disk.
  if (cache_path.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string data = cache_path + "/data";
  const std::string cache = cache_path + "/cache";
  // Data and cache go to separate subfolders, e.g. "/x" gives "/x/data" and "/x/cache".
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                  data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

}  // namespace

bool CefInitialize(const CefSettings& settings) {
  // A second initialisation and an empty extension folder are both refused before anything is
  // allocated.
  if (runtime || settings.web_extension_dir.empty()) return false;
  runtime = std::make_unique<Runtime>();
  runtime->settings = settings;
  WebKitWebsiteDataManager* data = MakeDataManager(settings.cache_path);
  // Pages talk to loopback and configured hosts directly, as the runtime's no-proxy switch asked.
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  runtime->context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  // This releases the reference that MakeDataManager returned. From here on the manager is reached
  // through the context.
  g_object_unref(data);
  webkit_web_context_set_cache_model(runtime->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_web_extensions_directory(runtime->context, settings.web_extension_dir.c_str());
  // Each render process receives render_extra_info as that string array.
  webkit_web_context_set_web_extensions_initialization_user_data(runtime->context,
                                                                 ExtraInfoVariant(settings.render_extra_info));
  return true;
}

bool CefIsInitialized() { return runtime != nullptr; }

void CefShutdown() {
  if (!runtime) return;
  for (auto& weak : runtime->browsers)
    if (auto browser = weak.lock()) browser->Close();
  g_object_unref(runtime->context);
  runtime.reset();
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(CefRefPtr<CefClient> client, const CefString& url,
                                                       const CefBrowserSettings& settings) {
  if (!runtime) return nullptr;
  auto browser = cefrt::WebViewBrowser::Create(runtime->context, std::move(client), runtime->settings.extra_ca_file);
  browser->AddFrameScript(settings.frame_script);
  browser->SetErrorPage(settings.error_page_html);
  // Dead entries are dropped before the new browser is added, so the vector does not grow without
  // bound.
  std::erase_if(runtime->browsers, [](const auto& weak) { return weak.expired(); });
  runtime->browsers.push_back(browser);
  // An empty URL leaves the browser with nothing loaded.
  if (!url.empty()) browser->LoadURL(url);
  return browser;
}
