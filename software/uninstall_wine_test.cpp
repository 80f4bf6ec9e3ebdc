// End to end under Wine: real installers put real programs into a prefix of the test's own, the list finds them,
// and each is removed by its own uninstaller started by the uninstall task.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "software/uninstall_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_test {
namespace {

namespace reg = platform::registry;

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kPackageCode[] = L"{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}";
constexpr std::uint32_t kLongEnough = 300000;

std::string WhyNot(const char* builtFile) {
  if (const std::optional<std::string> reason = vztest::WineUnavailable()) return *reason;
  if (builtFile[0] == '\0') return "the tool that builds this Windows installer is not installed";
  return {};
}

std::optional<std::wstring> ReadMachineString(const std::wstring& subKey, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(reg::HKEY_LOCAL_MACHINE, kUninstallKey + subKey, name);
}

// The installer's silent command: tests have no user to click through an uninstaller's pages.
void SetUninstallString(const std::wstring& subKey, const std::wstring& command) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, kUninstallKey + subKey, 0,
                               reg::KEY_ALL_ACCESS | reg::KEY_WOW64_64KEY, &key),
            0u);
  const std::string bytes = reg::RegStringToBytes(command);
  EXPECT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_EXPAND_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);
}

bool RunInstaller(const std::wstring& commandLine) {
  platform::ProcessOptions options;
  options.group = platform::ChildGroup::kOwn;
  platform::Process process = platform::Process::Start(commandLine, options);
  return process && process.WaitWithGroup(kLongEnough) == platform::WaitResult::kSignaled && process.ExitCode() == 0;
}

class UninstallUnderWineTest : public UninstallTest {
 protected:
  // Rescans and acts on the program as its row would; the result's lParam, or -1 when none came.
  LPARAM RescanAndUninstall(const std::wstring& displayName) {
    const std::int32_t passes = manager_->PassCount();
    if (passes == 0) {
      manager_->Start(window_);
    } else {
      manager_->Restart();
    }
    if (!RunUntil([&] { return manager_->PassCount() > passes; }, 300)) return -1;
    const std::size_t before = Results().size();
    if (UninstallByName(displayName) < 0) return -1;
    if (!RunUntil([&] { return Results().size() > before; }, 600)) return -1;
    return Results().back().second;
  }
};

TEST_F(UninstallUnderWineTest, NsisProgramIsRemovedByItsOwnUninstaller) {
  if (const std::string why = WhyNot(VZ_DEMO_TOOL_SETUP); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  manager_->SetResidualFunctions({});
  ASSERT_TRUE(RunInstaller(platform::BuildCommandLine(platform::fs::FromHostPath(VZ_DEMO_TOOL_SETUP), {L"/S"})));
  const std::optional<std::wstring> quiet = ReadMachineString(L"VzDemoTool", L"QuietUninstallString");
  ASSERT_TRUE(quiet.has_value());
  SetUninstallString(L"VzDemoTool", *quiet);
  ASSERT_TRUE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt")));

  // The uninstaller copies itself to the temporary folder, starts the copy and ends at once; the copy removes the
  // program a moment later, and the task waits for it before it reads the registry.
  EXPECT_EQ(RescanAndUninstall(L"演示工具 VzDemoTool"), 1);
  EXPECT_FALSE(ReadMachineString(L"VzDemoTool", L"DisplayName").has_value());
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool")));
  for (const UninstallEntry& entry : manager_->CopyEntries()) EXPECT_NE(entry.displayName, L"演示工具 VzDemoTool");
  ASSERT_TRUE(RunUntilReports(1));
  EXPECT_EQ(ReportDetails(),
            std::vector<std::string>{MakeUninstallReportJson(L"演示工具 VzDemoTool", 1, L"uninstall_success")});
}

TEST_F(UninstallUnderWineTest, WindowsInstallerPackageIsRemovedThroughMsiExec) {
  if (const std::string why = WhyNot(VZ_DEMO_PACKAGE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  manager_->SetResidualFunctions({});
  ASSERT_TRUE(RunInstaller(
      platform::BuildCommandLine(L"msiexec", {L"/i", platform::fs::FromHostPath(VZ_DEMO_PACKAGE), L"/qn"})));
  ASSERT_EQ(ReadMachineString(kPackageCode, L"DisplayName"), L"VzDemoPackage");
  SetUninstallString(kPackageCode, std::wstring(L"MsiExec.exe /X") + kPackageCode + L" /qn");

  EXPECT_EQ(RescanAndUninstall(L"VzDemoPackage"), 1);
  EXPECT_FALSE(ReadMachineString(kPackageCode, L"DisplayName").has_value());
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoPackage/readme.txt")));
}

}  // namespace
}  // namespace uninstall_test
