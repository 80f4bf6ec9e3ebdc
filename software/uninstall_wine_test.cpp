// End to end under Wine: real installers put real programs into a prefix of the test's own, the list finds them,
// and each is removed by its own uninstaller started by the uninstall task.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/process_list.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "platform/text/text.h"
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

// The display name of a program listed in the machine's 32-bit view (where the process's own view writes).
std::optional<std::wstring> ReadMachineString32(const std::wstring& subKey) {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, kUninstallKey + subKey, 0, reg::KEY_READ | reg::KEY_WOW64_32KEY,
                         &key) != 0) {
    return std::nullopt;
  }
  reg::RegCloseKey(key);
  return subKey;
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

// Whatever the uninstaller does, the registry after it decides the result: a Windows program stands in for each
// uninstaller (the test program, copied to the path its command names), removing its program's key as a real one
// does, handing that work to a copy of itself started in a session of its own, giving up, or never ending.
TEST_F(UninstallUnderWineTest, TheRegistryAfterTheUninstallerDecidesTheResult) {
  const std::string probe = VZ_WINDOWS_PROBE;
  if (const std::string why = WhyNot(VZ_WINDOWS_PROBE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  manager_->SetResidualFunctions({});
  manager_->SetUninstallerWaitBound(std::chrono::milliseconds(8000));
  const auto removeKey = [](const std::wstring& name) {
    return L"regdelete 32 \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name + L"\"";
  };
  struct Case {
    std::wstring name;
    std::wstring arguments;  // for the stand-in at C:\App\<name>\un.exe; none is written without them
    std::wstring command;    // empty: the stand-in's quoted path and the arguments
    LPARAM result;
  };
  const std::vector<Case> cases = {
      {L"Removes Itself", removeKey(L"Removes Itself"), L"", 1},
      // The uninstaller hands its work to a copy of itself and ends at once: the wait covers the copy.
      {L"Hands Off", L"handoff 2000 " + removeKey(L"Hands Off"), L"", 1},
      {L"Gives Up", L"exit 3", L"", 0},
      {L"Missing", L"", L"\"C:\\App\\Missing\\un.exe\" /S", 0},
      {L"Broken", L"", L"\"C:\\App\\Broken\\un.exe /S", 0},
      // Windows names compare without regard to case: an uninstaller named in other capitals is found and run.
      {L"Other Capitals", removeKey(L"Other Capitals"),
       L"\"c:\\app\\OTHER CAPITALS\\UN.EXE\" " + removeKey(L"Other Capitals"), 1},
      // Never ends: the wait is bounded, the uninstaller left running, the key still there.
      {L"Never Ends", L"sleep 600000", L"", 0},
  };
  for (const Case& c : cases) {
    std::wstring command = c.command;
    if (!c.arguments.empty()) {
      const std::string host = prefix.Host("drive_c/App/" + platform::text::WideToUtf8(c.name) + "/un.exe");
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::filesystem::copy_file(probe, host);
      if (command.empty()) command = L"\"C:\\App\\" + c.name + L"\\un.exe\" " + c.arguments;
    }
    WriteProgram(reg::HKEY_LOCAL_MACHINE, c.name, {Text(L"DisplayName", c.name), Text(L"UninstallString", command)});
  }
  std::vector<std::string> expectedReports;
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.name));
    EXPECT_EQ(RescanAndUninstall(c.name), c.result);
    EXPECT_EQ(ReadMachineString32(c.name).has_value(), c.result == 0);
    expectedReports.push_back(MakeUninstallReportJson(c.name, c.result == 1 ? 1 : 2,
                                                      c.result == 1 ? L"uninstall_success" : L"uninstall_error"));
  }
  // The uninstaller that never ends was left running, not ended.
  bool running = false;
  for (const platform::ProcessEntry& process : platform::ListProcesses()) {
    for (const std::string& argument : platform::ProcessArguments(process.pid)) {
      running = running || argument.find("Never Ends") != std::string::npos;
    }
  }
  EXPECT_TRUE(running);
  ASSERT_TRUE(RunUntilReports(cases.size()));
  std::sort(expectedReports.begin(), expectedReports.end());
  EXPECT_EQ(ReportDetails(), expectedReports);
  // Each action gave exactly one result.
  EXPECT_EQ(Results().size(), cases.size());
}

// The list an uninstall leaves holds what its uninstaller left behind at once, and keeps the leftovers listed before,
// whatever the uninstall's outcome. Here a program's leftovers count once its Uninstall key is gone, as the rule
// library's install checks do; a Windows program stands in for each uninstaller.
TEST_F(UninstallUnderWineTest, TheListAfterAnUninstallHoldsWhatItLeftAndTheLeftoversListedBefore) {
  const std::string probe = VZ_WINDOWS_PROBE;
  if (const std::string why = WhyNot(VZ_WINDOWS_PROBE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  const std::string leftovers = prefix.Host("leftovers");
  for (const char* name : {"Old Tool", "Leaver", "Stayer"}) vztest::WriteBytes(leftovers + "/" + name + "/a.log", "x");
  const std::pair<std::wstring, std::wstring> uninstallers[] = {
      {L"Leaver", L"regdelete 32 \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Leaver\""},
      {L"Stayer", L"exit 3"},
  };
  for (const auto& [name, arguments] : uninstallers) {
    const std::string host = prefix.Host("drive_c/App/" + platform::text::WideToUtf8(name) + "/un.exe");
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(probe, host);
    WriteProgram(reg::HKEY_LOCAL_MACHINE, name,
                 {Text(L"DisplayName", name), Text(L"UninstallString", L"\"C:\\App\\" + name + L"\\un.exe\" " + arguments)});
  }
  manager_->SetResidualFunctions({[=](std::vector<UninstallEntry>& entries, const platform::Event*) {
                                    std::int32_t found = 0;
                                    for (const wchar_t* name : {L"Old Tool", L"Leaver", L"Stayer"}) {
                                      if (std::wstring(name) != L"Old Tool" && ReadMachineString32(name)) continue;
                                      UninstallEntry entry;
                                      entry.displayName = name;
                                      entry.isResidual = true;
                                      entry.pathGroups = {{L"", L"*", {platform::text::Utf8ToWide(leftovers)}, 1}};
                                      entries.push_back(entry);
                                      ++found;
                                    }
                                    return found;
                                  },
                                  nullptr});
  ASSERT_TRUE(StartAndScan());
  auto listed = [&](bool residual) {
    std::vector<std::wstring> names;
    for (const UninstallEntry& entry : manager_->CopyEntries()) {
      if (entry.isResidual == residual) names.push_back(entry.displayName);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(listed(true), std::vector<std::wstring>{L"Old Tool"});

  struct Case {
    std::wstring name;
    LPARAM result;
    std::vector<std::wstring> programs;
    std::vector<std::wstring> residuals;
  };
  const std::vector<Case> cases = {
      {L"Leaver", 1, {L"Stayer"}, {L"Leaver", L"Old Tool"}},
      {L"Stayer", 0, {L"Stayer"}, {L"Leaver", L"Old Tool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.name));
    const std::size_t before = Results().size();
    ASSERT_GE(UninstallByName(c.name), 0);
    ASSERT_TRUE(RunUntil([&] { return Results().size() > before; }, 600));
    EXPECT_EQ(Results().back().second, c.result);
    EXPECT_EQ(listed(false), c.programs);
    EXPECT_EQ(listed(true), c.residuals);
    EXPECT_EQ(manager_->ResidualCount(), 2);
    const std::vector<UninstallEntry> list = manager_->CopyEntries();
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index, static_cast<std::int32_t>(i));
  }
}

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
