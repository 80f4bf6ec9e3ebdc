#pragma once
// The download engine as the download dialog's tests use it: the real engine on loopback (DHT, local peer discovery
// and peer exchange off, so nothing leaves the machine), its completion hook a recorder that writes one line per
// finished download, and a devportal over TLS serving the files of "<work>/site" and a web-seeded torrent. The
// engine's port is fixed: tests using it hold the aria2_port lock.

#include <memory>
#include <string>
#include <vector>

#include "devportal/portal_server.h"
#include "downloads/aria2_task_mgr.h"

namespace downloads_test {

class DialogEngine {
 public:
  // Names the runtime folder and the hook's record file in the environment, for the rest of the process: call it
  // before the process starts its second thread (the suite's start), since the environment must not change while
  // other threads may read it.
  static void NameInEnvironment();

  // `work` is a host folder of the test's own. Check ok() afterwards.
  explicit DialogEngine(std::string work);
  ~DialogEngine();
  DialogEngine(const DialogEngine&) = delete;
  DialogEngine& operator=(const DialogEngine&) = delete;

  bool ok() const { return ok_; }
  // A manager for the engine at `enginePath` (a host path; the real engine unless a test says otherwise), its calls
  // bounded by `timeouts`; the one before it is shut down first.
  CAria2TaskMgr& MakeManager(const std::string& enginePath = kEngine,
                             const service::WebApiTimeouts& timeouts = service::kUiThreadTimeouts);
  CAria2TaskMgr& manager() const { return *manager_; }

  std::string Url(const std::string& path) const { return server_->TlsUrl(path); }
  std::wstring WideUrl(const std::string& path) const;
  // A file the portal serves at "/<relative>".
  void Serve(const std::string& relative, const std::string& bytes) const;
  // The links the engine was asked for, in the order the tasks were registered.
  std::vector<std::wstring> RegisteredLinks() const;
  // Downloads the engine has reported finished.
  std::size_t FinishedCount() const;

  static constexpr char kEngine[] = "/usr/bin/aria2c";

 private:
  std::string work_;
  bool ok_ = false;
  std::unique_ptr<devportal::PortalServer> server_;
  std::unique_ptr<CAria2TaskMgr> manager_;
};

}  // namespace downloads_test
