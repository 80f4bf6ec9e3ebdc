// The main road for real: Windows installers built from the tree, served by the devportal's demo packages over TLS,
// downloaded by the manager, installed silently under Wine in a prefix of the test's own and found by the registry
// check, with the messages in their order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "devportal/packages/demo_package_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "downloads/download_test_fixture.h"
#include "platform/process/shell_execute.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

using States = std::vector<std::pair<int, int>>;

States WithoutRises(const States& states) {
  States kept;
  for (const auto& entry : states) {
    if (entry.first != 1 || entry.second == 0) kept.push_back(entry);
  }
  return kept;
}

constexpr char kUninstall[] = R"(HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\)";

TEST_F(DownloadTest, RealInstallersInstallUnderWineAndTheRegistryFindsThem) {
  if (const auto why = vztest::WineUnavailable()) GTEST_SKIP() << *why;
  for (const char* installer : {VZ_DEMO_TOOL_SETUP, VZ_FAILING_SETUP, VZ_DEMO_PACKAGE}) {
    if (std::string(installer).empty()) GTEST_SKIP() << "the installers were not built (makensis or wixl missing)";
  }
  devportal::PortalServer packages(devportal::LoopbackOptions());
  packages.AddRoutes(devportal::RegisterDemoPackageRoutes);
  ASSERT_TRUE(packages.Start());
  vztest::TestWinePrefix prefix;
  ASSERT_TRUE(prefix.problem().empty()) << prefix.problem();
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder_));
  // The real shell: the Windows Installer package is opened with Wine's msiexec.
  platform::SetShellRecordingForTesting(false);
  manager_->SetInstallWaitMs(120000);

  struct Case {
    int softId;
    std::string name;
    std::string param;
    std::string key;
    int endState;
    std::string installed;  // a file the installer leaves in the prefix
  };
  const Case cases[] = {
      {71, "demo_tool.exe", "/S", "VzDemoTool", 3, "drive_c/Program Files/VzDemoTool/uninstall.exe"},
      {72, "demo_package.msi", "", "{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}", 3, "drive_c/Program Files/VzDemoPackage"},
      {73, "failing_setup.exe", "/S", "VzFailingSetup", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string extra = ",\"param\":\"" + c.param + "\",\"reg\":[\"" + kUninstall + c.key + "\"]";
    ASSERT_TRUE(manager_->AddTask(TaskJson(c.softId, c.name, packages.TlsUrl("/packages/" + c.name), extra)))
        << c.name;
    ASSERT_TRUE(RunUntilEnded(c.softId, 240)) << c.name;
    EXPECT_EQ(WithoutRises(StatesOf(c.softId)), (States{{1, 0}, {2, 0}, {c.endState, 0}})) << c.name;
    if (!c.installed.empty()) {
      EXPECT_TRUE(std::filesystem::exists(prefix.Host(c.installed))) << c.name;
    }
  }
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"demo_package.msi", "demo_tool.exe", "failing_setup.exe"}));
}

// A Windows program as the package: it runs under Wine with the request's parameters as Windows splits them, the
// registry decides by the first path present, a program that outlives the install wait ends the task as not
// installed, and a cancel while it runs ends the wait at once with nothing more posted.
TEST_F(DownloadTest, AWindowsProgramRunsWithItsParametersAndIsWaitedForUntilCancelled) {
  if (const auto why = vztest::WineUnavailable()) GTEST_SKIP() << *why;
  if (std::string(VZ_WINDOWS_PROBE).empty()) GTEST_SKIP() << "the Windows test program was not built (MinGW missing)";
  vztest::TestWinePrefix prefix;
  ASSERT_TRUE(prefix.problem().empty()) << prefix.problem();
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder_));
  namespace reg = platform::registry;
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, L"Software\\VzProbe", 0, reg::KEY_ALL_ACCESS, &key, nullptr),
            0u);
  reg::RegCloseKey(key);
  ServePackage("probe.exe", *vztest::ReadBytes(VZ_WINDOWS_PROBE));
  const std::string present = R"("HKEY_LOCAL_MACHINE\\Software\\VzProbe")";
  const std::string missing = R"("HKEY_LOCAL_MACHINE\\Software\\VzMissing")";

  // Split by the Windows rules: the unquoted blank separates two arguments.
  manager_->SetInstallWaitMs(120000);
  const std::string args = R"(,"param":"args C:\\probe-args.bin /S /D=C:\\Program Files\\Demo","reg":[7,)" +
                           missing + "," + present + "]";
  ASSERT_TRUE(manager_->AddTask(TaskJson(91, "probe.exe", PackageUrl("probe.exe"), args)));
  ASSERT_TRUE(RunUntilEnded(91, 240));
  EXPECT_EQ(WithoutRises(StatesOf(91)), (States{{1, 0}, {2, 0}, {3, 0}}));
  using namespace std::string_literals;
  EXPECT_EQ(vztest::ReadBytes(prefix.Host("drive_c/probe-args.bin")), "/S\0/D=C:\\Program\0Files\\Demo\0"s);

  // Still running when the wait is over: not installed.
  manager_->SetInstallWaitMs(3000);
  ASSERT_TRUE(manager_->AddTask(
      TaskJson(92, "probe.exe", PackageUrl("probe.exe"), R"(,"param":"sleep 60000","reg":[)" + missing + "]")));
  ASSERT_TRUE(RunUntilEnded(92, 240));
  EXPECT_EQ(WithoutRises(StatesOf(92)), (States{{1, 0}, {2, 0}, {0, 0}}));

  // Cancelled while it runs: the wait ends at once, and neither a result nor an outcome follows.
  manager_->SetInstallWaitMs(120000);
  ASSERT_TRUE(manager_->AddTask(TaskJson(
      93, "probe.exe", PackageUrl("probe.exe"), R"(,"param":"sleep 60000 C:\\probe-started","reg":[)" + present + "]")));
  ASSERT_TRUE(RunUntil([&] { return vztest::Exists(prefix.Host("drive_c/probe-started")); }, 240));
  manager_->RemoveTask(93);
  const auto cancelled = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a message that should not come
  EXPECT_EQ(WithoutRises(StatesOf(93)), (States{{1, 0}, {2, 0}}));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  for (const std::string& detail : ReportDetails()) {
    if (detail.find("\"softId\":93,") == std::string::npos) continue;  // the earlier tasks' events may still arrive
    EXPECT_EQ(detail.find("install_"), std::string::npos) << detail;
  }
}

}  // namespace
}  // namespace downloads_test
