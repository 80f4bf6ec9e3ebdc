#pragma once
// Start-up and shut-down of the browser runtime for this program: the render processes learn the portal hosts (the
// only pages that get the bridge) and pages of hosts vouched for by the configured CA file load over https.

#include <string>
#include <vector>

namespace nim_comp {

class CefManager {
 public:
  static CefManager* GetInstance();

  // UI thread. `web_extension_dir` holds the render-side library; `cache_dir` empty keeps nothing on disk.
  bool Initialize(const std::string& web_extension_dir, const std::string& cache_dir);
  void UnInitialize();
  bool IsInitialized() const;

  // The configured portal hosts, as every browser control checks page calls against them.
  std::vector<std::string> PortalHosts() const;
};

}  // namespace nim_comp
