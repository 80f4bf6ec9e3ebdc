/*
 * Process-wide single object that starts and stops the browser runtime. Initialize fills the
 * runtime settings from its two arguments, the CA bundle file and the portal host list, which goes
 * to render processes as start-up data. The other calls only forward to the runtime.
 */
#include "shell/cef_manager.h"

#include "browser/cef_runtime.h"
#include "browser/cef_string.h"
#include "foundation/config/product_settings.h"

namespace nim_comp {

CefManager* CefManager::GetInstance() {
  static CefManager manager;
  return &manager;
}

std::vector<std::string> CefManager::PortalHosts() const {
  const std::string host = CefString(foundation::GetProductSetting(foundation::ProductSetting::PortalHost)).ToString();
  // An empty setting gives an empty list, not one empty host.
  if (host.empty()) return {};
  return {host};
}

bool CefManager::Initialize(const std::string& web_extension_dir, const std::string& cache_dir) {
  CefSettings settings;
  settings.web_extension_dir = web_extension_dir;
  settings.cache_path = cache_dir;
  settings.extra_ca_file = foundation::GetCaBundleFile();
  settings.render_extra_info = PortalHosts();
  return CefInitialize(settings);
}

void CefManager::UnInitialize() { CefShutdown(); }

bool CefManager::IsInitialized() const { return CefIsInitialized(); }

}  // namespace nim_comp
