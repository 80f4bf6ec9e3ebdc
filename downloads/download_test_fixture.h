#pragma once
// Tests of the direct downloads against the devportal over TLS: packages served from a folder of the test binary,
// the client service recording the usage events, a fresh program folder and Windows root per test, a real kit
// window on the test thread that hears the manager's messages and hands progress back to it as the main window
// does, and the shell's recording mode instead of a file manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/download_task_mgr.h"
#include "kit/nbase/message_loop.h"
#include "kit/win_defs.h"
#include "service/testing/client_service_portal.h"
#include "testing/fake_program.h"

namespace downloads_test {

// One message the window heard: a progress text, a failed soft id or a count.
struct Heard {
  UINT message = 0;
  std::int32_t softId = 0;
  std::int32_t state = -1;
  std::int32_t progress = 0;
  WPARAM wParam = 0;
  std::wstring text;
};

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A file the devportal serves at "/packages/<name>".
  static void ServePackage(const std::string& name, const std::string& bytes);
  static std::string PackageUrl(const std::string& name) { return portal_->TlsUrl("/packages/" + name); }
  static std::string TlsUrl(const std::string& path) { return portal_->TlsUrl(path); }
  // A request as the page sends it; `extra` is added to the object as is (",\"param\":\"/S\"").
  static std::wstring TaskJson(int softId, const std::string& fileName, const std::string& url,
                               const std::string& extra = "");

  // Runs the window's loop until the condition holds (bounded).
  bool RunUntil(const std::function<bool()>& done, int seconds = 30);
  // Runs until the soft id's task posted one of the states that end it and its worker is free.
  bool RunUntilEnded(std::int32_t softId, int seconds = 30);
  std::vector<Heard> HeardSoFar();
  // (state, progress) of the soft id's progress messages, FAILED shown as state -6.
  std::vector<std::pair<int, int>> StatesOf(std::int32_t softId);
  // The usage-event details received so far, sorted.
  static std::vector<std::string> ReportDetails();
  std::string PackageHost(const std::string& name) const;
  std::vector<std::string> FolderEntries() const;

  std::unique_ptr<vztest::FakeProgramFolder> program_;
  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  HWND window_ = nullptr;
  std::shared_ptr<CDownloadTaskMgr> manager_;
  std::wstring folder_;
  int rescans_ = 0;
  std::mutex heardLock_;
  std::vector<Heard> heard_;

  static std::unique_ptr<service::testing::ClientServicePortal> portal_;
};

}  // namespace downloads_test
