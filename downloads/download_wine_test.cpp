// The main road for real: Windows installers built from the tree, served by the devportal's demo packages over TLS,
// downloaded by the manager, installed silently under Wine in a prefix of the test's own and found by the registry
// check, with the messages in their order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devportal/packages/demo_package_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "downloads/download_test_fixture.h"
#include "platform/process/shell_execute.h"
#include "platform/process/test_wine_prefix.h"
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

}  // namespace
}  // namespace downloads_test
