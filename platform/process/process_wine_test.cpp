// Real Windows programs and installers started through the process layer, running under Wine in a prefix of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/shell_execute.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/process/wine_hive_sync.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

namespace reg = platform::registry;

constexpr std::uint32_t kLongEnough = 120000;
constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kPackageCode[] = L"{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}";

// Why a test that runs this built Windows program cannot run here; empty when it can.
std::string WhyNot(const char* builtFile) {
  if (const std::optional<std::string> reason = vztest::WineUnavailable()) return *reason;
  if (builtFile[0] == '\0') return "the tool that builds this Windows test program is not installed";
  return {};
}

std::wstring Windows(const std::string& host) { return fs::FromHostPath(host); }

std::optional<std::wstring> ReadMachineString(const std::wstring& key, const wchar_t* name,
                                              std::uint32_t* type = nullptr) {
  reg::HKEY handle{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &handle) !=
      reg::ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> data(4096);
  auto size = static_cast<std::uint32_t>(data.size());
  const reg::LSTATUS status = reg::RegQueryValueExW(handle, name, type, data.data(), &size);
  reg::RegCloseKey(handle);
  if (status != reg::ERROR_SUCCESS) return std::nullopt;
  return reg::RegStringFromBytes(data.data(), size);
}

bool MachineKeyExists(const std::wstring& key) {
  reg::HKEY handle{};
  const reg::LSTATUS status =
      reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &handle);
  if (status == reg::ERROR_SUCCESS) reg::RegCloseKey(handle);
  return status == reg::ERROR_SUCCESS;
}

struct Ended {
  WaitResult wait;
  std::uint32_t exitCode;
};

Ended RunToEnd(const std::wstring& commandLine) {
  ProcessOptions options;
  options.group = ChildGroup::kOwn;
  Process process = Process::Start(commandLine, options);
  if (!process) return {WaitResult::kFailed, GetLastError()};
  const WaitResult wait = process.WaitWithGroup(kLongEnough);
  return {wait, process.ExitCode()};
}

TEST(WindowsProgramUnderWine, ArgumentsEnvironmentExitCodeAndWaitAreTheProgramsOwn) {
  const std::string probe = VZ_WINDOWS_PROBE;
  if (const std::string why = WhyNot(VZ_WINDOWS_PROBE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  vztest::TempDir dir;

  // The arguments as Windows splits them reach the program unchanged: wine64 builds its command line again.
  const std::vector<std::wstring> arguments = {
      L"a b", L"quote\"inside", L"back\\slash\\", L"", L"中文", L"$HOME", L"x\\\"y", L"/D=C:\\Program Files\\x",
  };
  std::vector<std::wstring> withMode = {L"args", Windows(dir.Host("args.out"))};
  withMode.insert(withMode.end(), arguments.begin(), arguments.end());
  Ended ended = RunToEnd(BuildCommandLine(Windows(probe), withMode));
  ASSERT_EQ(ended.wait, WaitResult::kSignaled);
  ASSERT_EQ(ended.exitCode, 0u);
  std::string expected;
  for (const std::wstring& argument : arguments) expected += text::WideToUtf8(argument) + '\0';
  EXPECT_EQ(vztest::ReadBytes(dir.Host("args.out")), expected);

  // It runs in the Windows root's prefix, quietly, with nothing of the prefix reaching the host's desktop.
  ended = RunToEnd(BuildCommandLine(Windows(probe), {L"env", Windows(dir.Host("env.out")), L"WINEPREFIX",
                                                      L"WINEDEBUG", L"WINEDLLOVERRIDES", L"XDG_DATA_HOME",
                                                      L"XDG_CONFIG_HOME"}));
  ASSERT_EQ(ended.exitCode, 0u);
  const std::string root = prefix.Host();
  EXPECT_EQ(vztest::ReadBytes(dir.Host("env.out")),
            "WINEPREFIX=" + root + "\nWINEDEBUG=-all\nWINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d\n" +
                "XDG_DATA_HOME=" + root + "/xdg/data\nXDG_CONFIG_HOME=" + root + "/xdg/config\n");

  // The exit code is the program's, and so is the wait.
  ended = RunToEnd(BuildCommandLine(Windows(probe), {L"exit", L"3"}));
  EXPECT_EQ(ended.wait, WaitResult::kSignaled);
  EXPECT_EQ(ended.exitCode, 3u);
  Process sleeper = Process::Start(BuildCommandLine(Windows(probe), {L"sleep", L"1500"}));
  ASSERT_TRUE(sleeper.IsValid()) << GetLastError();
  EXPECT_EQ(sleeper.Wait(100), WaitResult::kTimeout);
  EXPECT_EQ(sleeper.ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(sleeper.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(sleeper.ExitCode(), 0u);
}

// A program that hands its work to a copy of itself started detached, as an uninstaller does, while another
// Windows program runs in the prefix: the copy runs in a session of its own, outside the program's group, and is
// waited for all the same. The prefix's own services, which the first program's start brought up, are not.
TEST(WindowsProgramUnderWine, ACopyAProgramStartedOutsideItsGroupIsWaitedFor) {
  const std::string probe = VZ_WINDOWS_PROBE;
  if (const std::string why = WhyNot(VZ_WINDOWS_PROBE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  vztest::TempDir dir;
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another ? "another program runs" : "the first program of the prefix");
    Process other;
    if (another) {
      other = Process::Start(BuildCommandLine(Windows(probe), {L"wait", Windows(dir.Host("other.end")), L"120000"}));
      ASSERT_TRUE(other.IsValid());
    }
    const std::string done = dir.Host(another ? "copy-done-1" : "copy-done-2");
    const Ended ended =
        RunToEnd(BuildCommandLine(Windows(probe), {L"handoff", L"3000", L"sleep", L"0", Windows(done)}));
    ASSERT_EQ(ended.wait, WaitResult::kSignaled);
    EXPECT_EQ(ended.exitCode, 0u);
    EXPECT_TRUE(vztest::Exists(done)) << "the wait ended before the copy had done its work";
    // Wine ends its services, and then its server, only some seconds after the last program.
    if (!another) {
      EXPECT_NE(RunningWineServer(prefix.Host()), 0) << "the wait went on for Wine's own services";
    }
    if (another) {
      vztest::WriteBytes(dir.Host("other.end"), "");
      EXPECT_EQ(other.Wait(kLongEnough), WaitResult::kSignaled);
    }
  }
}

TEST(WindowsProgramUnderWine, NsisInstallerInstallsSilentlyAndItsUninstallerRemovesEverything) {
  const std::string setup = VZ_DEMO_TOOL_SETUP;
  const std::string failing = VZ_FAILING_SETUP;
  if (const std::string why = WhyNot(VZ_DEMO_TOOL_SETUP); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  const std::wstring key = std::wstring(kUninstall) + L"VzDemoTool";

  // An installer that gives up: its exit code, and nothing installed.
  Ended ended = RunToEnd(BuildCommandLine(Windows(failing), {L"/S"}));
  EXPECT_EQ(ended.wait, WaitResult::kSignaled);
  EXPECT_EQ(ended.exitCode, 2u);

  // Downloaded installers carry no execute bit; Windows programs need none.
  vztest::TempDir downloads;
  std::filesystem::copy_file(setup, downloads.Host("demo_tool_setup.exe"));
  std::filesystem::permissions(downloads.Host("demo_tool_setup.exe"), std::filesystem::perms::owner_read |
                                                                           std::filesystem::perms::owner_write);
  ended = RunToEnd(BuildCommandLine(downloads.Windows("demo_tool_setup.exe"), {L"/S"}));
  ASSERT_EQ(ended.wait, WaitResult::kSignaled);
  ASSERT_EQ(ended.exitCode, 0u);
  EXPECT_TRUE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt")));
  // Read right after the installer ended: the wine server still holds the key in memory at this point.
  EXPECT_EQ(ReadMachineString(key, L"DisplayName"), L"演示工具 VzDemoTool");
  EXPECT_EQ(ReadMachineString(key, L"DisplayVersion"), L"1.2.3");
  EXPECT_EQ(ReadMachineString(key, L"InstallLocation"), L"C:\\Program Files\\VzDemoTool");
  const std::optional<std::wstring> uninstall = ReadMachineString(key, L"UninstallString");
  ASSERT_EQ(uninstall, L"\"C:\\Program Files\\VzDemoTool\\uninstall.exe\"");

  // The uninstaller hands its work to a copy of itself and ends at once; the copy is one of the processes it
  // started, which the group wait covers.
  ended = RunToEnd(*uninstall + L" /S");
  ASSERT_EQ(ended.wait, WaitResult::kSignaled);
  EXPECT_EQ(ended.exitCode, 0u);
  EXPECT_FALSE(MachineKeyExists(key));
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool")));
}

TEST(WindowsProgramUnderWine, WindowsInstallerPackageOpensWithWinesMsiexec) {
  const std::string package = VZ_DEMO_PACKAGE;
  if (const std::string why = WhyNot(VZ_DEMO_PACKAGE); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  const std::wstring key = std::wstring(kUninstall) + kPackageCode;

  Process process;
  ASSERT_GT(ShellExecuteEx(L"open", Windows(package), L"", L"", SW_SHOWNORMAL, process), 32) << GetLastError();
  ASSERT_TRUE(process.IsValid());
  ASSERT_EQ(process.WaitWithGroup(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(process.ExitCode(), 0u);
  EXPECT_TRUE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoPackage/readme.txt")));
  EXPECT_EQ(ReadMachineString(key, L"DisplayName"), L"VzDemoPackage");
  std::uint32_t type = 0;
  EXPECT_EQ(ReadMachineString(key, L"UninstallString", &type), std::wstring(L"MsiExec.exe /I") + kPackageCode);
  EXPECT_EQ(type, reg::REG_EXPAND_SZ);

  // "MsiExec.exe" in a command names Wine's: the package is removed again.
  const Ended ended = RunToEnd(std::wstring(L"MsiExec.exe /X") + kPackageCode + L" /qn");
  ASSERT_EQ(ended.wait, WaitResult::kSignaled);
  EXPECT_EQ(ended.exitCode, 0u);
  EXPECT_FALSE(MachineKeyExists(key));
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoPackage/readme.txt")));
}

}  // namespace
}  // namespace platform
