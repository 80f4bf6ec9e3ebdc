/*
 * Builds the test engine from three parts: a per-process record file for the engine's completion
 * hook, a TLS portal rooted at "<work>/site", and a CAria2TaskMgr that runs the engine with the
 * test CA trusted. The constructor stops early, leaving ok() false and no portal or manager, when
 * the engine binary is absent or curl cannot be initialised. FinishedCount counts the lines the
 * hook recorder appended, and RegisteredLinks reads the manager's task list.
 */
#include "downloads/testing/dialog_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "devportal/engine/web_seed_routes.h"
#include "devportal/test_certificates.h"
#include "downloads/download_task_mgr.h"
#include "foundation/net/curl_global.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/process_runtime_dir.h"
#include "testing/temp_dir.h"

namespace downloads_test {
namespace {

// The file the engine's completion hook appends to, in a folder of the process's own.
const std::string& HookRecordFile() {
  // Function-local statics, so every DialogEngine in the process shares one folder, created on
  // first use.
  static const vztest::TempDir folder;
  static const std::string file = folder.Host("hook-record.txt");
  return file;
}

}  // namespace

void DialogEngine::NameInEnvironment() {
  vztest::ProcessRuntimeDir::Path();
  // Static, so the variable is set only on the first call; later calls just repeat the check.
  static const bool named = ::setenv("VZ_ENGINE_HOOK_RECORD", HookRecordFile().c_str(), 1) == 0;
  EXPECT_TRUE(named);
}

DialogEngine::DialogEngine(std::string work) : work_(std::move(work)) {
  if (!std::filesystem::exists(kEngine) || !CurlGlobalInit()) return;
  NameInEnvironment();
  // The hook's record is the process's: what an earlier test's engine wrote there goes.
  std::error_code removed;
  // The error_code form, so a record file that does not exist yet is not a failure.
  std::filesystem::remove(HookRecordFile(), removed);
  std::filesystem::create_directories(work_ + "/site/pkg");
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = -1;
  options.root = work_ + "/site";
  server_ = std::make_unique<devportal::PortalServer>(options);
  server_->AddRoutes(devportal::RegisterWebSeedRoutes);
  ok_ = server_->Start();
  // Reached even when Start failed, so a manager exists whenever the engine binary and curl were
  // present.
  MakeManager();
}

DialogEngine::~DialogEngine() {
  // The engine is stopped before its manager is destroyed, and the portal goes last.
  if (manager_) manager_->Engine().Shutdown();
  manager_.reset();
  server_.reset();
}

CAria2TaskMgr& DialogEngine::MakeManager(const std::string& enginePath, const service::WebApiTimeouts& timeouts) {
  if (manager_) manager_->Engine().Shutdown();
  Aria2EngineConfig config;
  config.timeouts = timeouts;
  config.enginePath = platform::fs::FromHostPath(enginePath);
  config.hookProgram = platform::fs::FromHostPath(VZ_ENGINE_HOOK_RECORDER);
  config.answerWait = std::chrono::seconds(20);
  // The certificate option makes the engine trust the certificate the test portal serves.
  config.extraOptions = {L"--enable-dht=false", L"--enable-dht6=false", L"--bt-enable-lpd=false",
                         L"--enable-peer-exchange=false",
                         L"--ca-certificate=" + devportal::CertificateFile("ca.pem").wstring()};
  Aria2TaskHooks hooks;
  hooks.defaultDownloadDir = [] {
    std::wstring folder;
    CDownloadTaskMgr::GetDefaultDownloadDir(folder);
    return folder;
  };
  manager_ = std::make_unique<CAria2TaskMgr>(std::move(config), std::move(hooks));
  return *manager_;
}

std::wstring DialogEngine::WideUrl(const std::string& path) const { return platform::text::Utf8ToWide(Url(path)); }

void DialogEngine::Serve(const std::string& relative, const std::string& bytes) const {
  vztest::WriteBytes(work_ + "/site/" + relative, bytes);
}

std::vector<std::wstring> DialogEngine::RegisteredLinks() const {
  std::vector<std::wstring> links;
  for (const SoftTaskInfo& task : manager_->RegisteredTasks()) links.push_back(task.downUrl);
  return links;
}

std::size_t DialogEngine::FinishedCount() const {
  std::ifstream record(HookRecordFile());
  std::size_t lines = 0;
  // A missing record, as after the constructor removed it, counts as zero lines.
  for (std::string line; std::getline(record, line);) ++lines;
  return lines;
}

}  // namespace downloads_test
