#pragma once
// Tests of the uninstall list and tasks: a fresh program folder and Windows root per test, the devportal's client
// service recording the usage events over TLS, a real kit window on the test thread standing for the main window
// (it keeps a copy of every entry, scan end and result it hears), and a real background thread (managed id 1).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/nbase/message_loop.h"
#include "kit/win_defs.h"
#include "platform/registry/registry.h"
#include "service/testing/client_service_portal.h"
#include "shell/misc_thread.h"
#include "software/uninstall_zedarov.h"
#include "testing/fake_program.h"

namespace uninstall_test {

struct Heard {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UninstallEntry entry;  // a copy, for WM_ZEDAROV_UNINSTALL_ENTRY
};

struct RegValue {
  std::wstring name;
  std::uint32_t type = 0;
  std::string bytes;
};
RegValue Text(const std::wstring& name, const std::wstring& text);
RegValue Number(const std::wstring& name, std::uint32_t number);

// An Uninstall subkey with these values (view: 0, KEY_WOW64_32KEY or KEY_WOW64_64KEY).
void WriteProgram(platform::registry::HKEY root, const std::wstring& subKey, const std::vector<RegValue>& values,
                  platform::registry::REGSAM view = 0);
// Sets the last write time of every key of the hive file whose path ends in `keySuffix` (hive text form, e.g.
// "Uninstall\\\\Demo"), as seconds since 1970.
void SetKeyTime(const std::string& hiveHost, const std::string& keySuffix, std::int64_t secondsSince1970);

class UninstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs the window's loop until the condition holds (bounded).
  bool RunUntil(const std::function<bool()>& done, int seconds = 60);
  // Starts the manager and runs until its first pass is done.
  bool StartAndScan();
  std::vector<Heard> HeardSoFar();
  std::vector<Heard> HeardOf(UINT message);
  // The (index, lParam) of every result message.
  std::vector<std::pair<WPARAM, LPARAM>> Results();
  // Acts on the entry the list holds under that display name now, as the row would; -1 when it is not listed.
  int UninstallByName(const std::wstring& displayName);
  // Usage-event details received so far, sorted.
  static std::vector<std::string> ReportDetails();
  bool RunUntilReports(std::size_t count);

  std::unique_ptr<vztest::FakeProgramFolder> program_;
  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  HWND window_ = nullptr;
  std::unique_ptr<MiscThread> misc_;
  std::shared_ptr<CUninstallZedaRov> manager_;
  std::mutex heardLock_;
  std::vector<Heard> heard_;

  static std::unique_ptr<service::testing::ClientServicePortal> portal_;
};

}  // namespace uninstall_test
