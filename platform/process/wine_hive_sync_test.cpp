// The registry and a running wine server under real Windows programs: Wine's own reg.exe, a long-running program
// of ours (windows_probe.exe), a real NSIS installer, and regtool in a process of its own.
#include "platform/process/wine_hive_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/process/wine.h"
#include "platform/registry/registry.h"
#include "platform/registry/regtool_runner.h"
#include "platform/text/text.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

namespace reg = platform::registry;
using namespace std::chrono_literals;

constexpr std::uint32_t kWineBound = 120000;
constexpr wchar_t kRegProgram[] = L"C:\\windows\\system32\\reg.exe";
constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class WineHiveSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> reason = vztest::WineUnavailable()) GTEST_SKIP() << *reason;
    ASSERT_EQ(prefix_.problem(), "");
  }
  void TearDown() override {
    SetWineServerWaitForTesting({});
    SetLiveRegistryAgentForTesting(true);
  }

  // Wine's own reg.exe with these arguments, to its end; its exit code.
  static std::uint32_t RunReg(const std::vector<std::wstring>& arguments) {
    Process process = Process::Start(BuildCommandLine(kRegProgram, arguments));
    if (!process) return 0xFFFFFFFFu;
    if (process.Wait(kWineBound) != WaitResult::kSignaled) return 0xFFFFFFFEu;
    return process.ExitCode();
  }

  static std::optional<std::wstring> ReadValue(const std::wstring& key, const wchar_t* name,
                                               reg::REGSAM view = reg::KEY_WOW64_64KEY) {
    reg::HKEY handle{};
    if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_READ | view, &handle) != reg::ERROR_SUCCESS) {
      return std::nullopt;
    }
    const std::optional<std::wstring> value = ValueOf(handle, name);
    reg::RegCloseKey(handle);
    return value;
  }

  static std::optional<std::wstring> ValueOf(reg::HKEY handle, const wchar_t* name) {
    std::vector<std::uint8_t> data(1024);
    auto size = static_cast<std::uint32_t>(data.size());
    if (reg::RegQueryValueExW(handle, name, nullptr, data.data(), &size) != reg::ERROR_SUCCESS) return std::nullopt;
    return reg::RegStringFromBytes(data.data(), size);
  }

  static reg::LSTATUS WriteValue(const std::wstring& key, const wchar_t* name, const std::wstring& value,
                                 reg::REGSAM view = reg::KEY_WOW64_64KEY) {
    reg::HKEY handle{};
    reg::LSTATUS status =
        reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_ALL_ACCESS | view, &handle, nullptr);
    if (status != reg::ERROR_SUCCESS) return status;
    const std::string bytes = reg::RegStringToBytes(value);
    status = reg::RegSetValueExW(handle, name, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<std::uint32_t>(bytes.size()));
    reg::RegCloseKey(handle);
    return status;
  }

  // The command line of a Windows program that keeps the prefix's wine server running until EndLongRunning().
  std::wstring LongRunningCommand() const {
    return BuildCommandLine(fs::FromHostPath(VZ_WINDOWS_PROBE), {L"wait", scratch_.Windows("end"), L"120000"});
  }
  // Such a program of ours, with its server running.
  Process StartLongRunningProgram() {
    Process program = Process::Start(LongRunningCommand());
    WaitForServer(program);
    return program;
  }
  void WaitForServer(Process& program) {
    while (RunningWineServer(prefix_.Host()) == 0 && program.Wait(20) == WaitResult::kTimeout) {
    }
  }
  static void EndLongRunning(Process& program, const vztest::TempDir& scratch) {
    vztest::WriteBytes(scratch.Host("end"), "");
    EXPECT_EQ(program.Wait(kWineBound), WaitResult::kSignaled);
    EXPECT_EQ(program.ExitCode(), 0u);
  }

  // The hive file's text once the server has saved it and ended.
  std::string SavedHive(const char* name) {
    SyncWineHivesForReading(prefix_.Host());
    return vztest::ReadBytes(prefix_.Host(name)).value_or("");
  }

  vztest::TestWinePrefix prefix_;
  vztest::TempDir scratch_;
};

TEST_F(WineHiveSyncTest, WeReadWhatAWindowsProgramWroteTheMomentItEnds) {
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzSync", L"/v", L"Written", L"/t", L"REG_SZ", L"/d", L"由程序写入",
                    L"/f"}),
            0u);
  EXPECT_EQ(ReadValue(L"Software\\VzSync", L"Written"), L"由程序写入");
}

TEST_F(WineHiveSyncTest, OurWriteSurvivesTheServerAndWindowsProgramsSeeIt) {
  // A program leaves the server with unsaved changes of the same hive: its save at exit would write over ours.
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzTheirs", L"/v", L"Value", L"/d", L"theirs", L"/f"}), 0u);
  ASSERT_EQ(WriteValue(L"Software\\VzOurs", L"Value", L"ours"), reg::ERROR_SUCCESS);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzOurs", L"/v", L"Value"}), 0u);
  EXPECT_EQ(ReadValue(L"Software\\VzOurs", L"Value"), L"ours");
  EXPECT_EQ(ReadValue(L"Software\\VzTheirs", L"Value"), L"theirs");
}

TEST_F(WineHiveSyncTest, WhileOurProgramRunsReadsAndChangesReachItsServer) {
  Process ours = StartLongRunningProgram();
  ASSERT_NE(RunningWineServer(prefix_.Host()), 0);

  // A key opened before a Windows program writes below it shows the write once that program has ended.
  ASSERT_EQ(WriteValue(L"Software\\VzLive", L"Before", L"1"), reg::ERROR_SUCCESS);
  reg::HKEY opened{};
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, L"Software\\VzLive", 0, reg::KEY_READ | reg::KEY_WOW64_64KEY,
                               &opened),
            reg::ERROR_SUCCESS);
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzLive", L"/v", L"Theirs", L"/d", L"由程序写入", L"/f"}), 0u);
  EXPECT_EQ(ValueOf(opened, L"Theirs"), L"由程序写入");
  reg::RegCloseKey(opened);

  // Our changes are made in the server's registry: its programs see them at once. The 32-bit view's write lands
  // under Wow6432Node there too.
  EXPECT_EQ(WriteValue(L"Software\\VzLive", L"Ours", L"我们的"), reg::ERROR_SUCCESS);
  EXPECT_EQ(WriteValue(L"Software\\VzLive32", L"Ours", L"32", reg::KEY_WOW64_32KEY), reg::ERROR_SUCCESS);
  reg::HKEY gone{};
  ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, L"Software\\VzLive\\Gone", 0,
                                 reg::KEY_ALL_ACCESS | reg::KEY_WOW64_64KEY, &gone, nullptr),
            reg::ERROR_SUCCESS);
  reg::RegCloseKey(gone);
  EXPECT_EQ(reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE, L"Software\\VzLive", reg::KEY_WOW64_64KEY),
            reg::ERROR_ACCESS_DENIED);  // it has subkeys, as the server says
  EXPECT_EQ(reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE, L"Software\\VzLive\\Gone", reg::KEY_WOW64_64KEY),
            reg::ERROR_SUCCESS);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzLive", L"/v", L"Ours"}), 0u);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\Wow6432Node\\VzLive32", L"/v", L"Ours"}), 0u);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzLive\\Gone"}), 1u);
  EXPECT_EQ(ours.ExitCode(), STILL_ACTIVE);

  // The server's save at its end keeps everything.
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzLive", L"/v", L"Last", L"/d", L"x", L"/f"}), 0u);
  EndLongRunning(ours, scratch_);
  const std::string saved = SavedHive("system.reg");
  EXPECT_NE(saved.find("\"Ours\"=\"\\x6211\\x4eec\\x7684\""), std::string::npos);
  EXPECT_NE(saved.find("[Software\\\\Wow6432Node\\\\VzLive32]"), std::string::npos);
  EXPECT_NE(saved.find("\"Last\"=\"x\""), std::string::npos);
  EXPECT_EQ(saved.find("VzLive\\\\Gone"), std::string::npos);
  EXPECT_EQ(ReadValue(L"Software\\VzLive", L"Theirs"), L"由程序写入");
}

TEST_F(WineHiveSyncTest, OverlappingInstallsAreFoundTheMomentEachEnds) {
  if (std::string(VZ_DEMO_TOOL_SETUP).empty()) GTEST_SKIP() << "makensis is not installed";
  Process ours = StartLongRunningProgram();
  Process installer = Process::Start(BuildCommandLine(fs::FromHostPath(VZ_DEMO_TOOL_SETUP), {L"/S"}));
  ASSERT_EQ(installer.Wait(kWineBound), WaitResult::kSignaled);
  ASSERT_EQ(installer.ExitCode(), 0u);
  // The install check reads right away, in both views, while the other program keeps the server running.
  const std::wstring key = std::wstring(kUninstallRoot) + L"VzDemoTool";
  EXPECT_EQ(ReadValue(key, L"DisplayName"), L"演示工具 VzDemoTool");
  EXPECT_EQ(ReadValue(key, L"DisplayName", reg::KEY_WOW64_32KEY), std::nullopt);
  EXPECT_EQ(ours.ExitCode(), STILL_ACTIVE);
  EndLongRunning(ours, scratch_);
}

TEST_F(WineHiveSyncTest, WhatSomeoneElsesRunningProgramWroteIsRead) {
  // Started around the process layer, as another program would start them: one keeps running, one writes.
  ProcessOptions options;
  options.environment = WineEnvironment(prefix_.Host());
  Process theirs = Process::StartHost(GetWineProgram(),
                                      {text::Utf8ToWide(VZ_WINDOWS_PROBE), L"wait", scratch_.Windows("end"), L"120000"},
                                      options);
  ASSERT_TRUE(theirs.IsValid()) << GetLastError();
  WaitForServer(theirs);
  Process writer = Process::StartHost(
      GetWineProgram(), {L"reg", L"add", L"HKLM\\Software\\VzForeign", L"/v", L"Value", L"/d", L"别人的", L"/f"},
      options);
  ASSERT_EQ(writer.Wait(kWineBound), WaitResult::kSignaled);
  ASSERT_EQ(writer.ExitCode(), 0u);
  EXPECT_EQ(ReadValue(L"Software\\VzForeign", L"Value"), L"别人的");
  EXPECT_EQ(theirs.ExitCode(), STILL_ACTIVE);
  // A change while it runs reaches its server and outlives it.
  EXPECT_EQ(WriteValue(L"Software\\VzForeign", L"Ours", L"ours"), reg::ERROR_SUCCESS);
  EndLongRunning(theirs, scratch_);
  EXPECT_NE(SavedHive("system.reg").find("\"Ours\"=\"ours\""), std::string::npos);
}

TEST_F(WineHiveSyncTest, RegtoolInAProcessOfItsOwnReachesTheRunningServer) {
  Process ours = StartLongRunningProgram();
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzTool", L"/v", L"Theirs", L"/d", L"x", L"/f"}), 0u);
  const vztest::ToolRun query =
      vztest::RunRegTool(prefix_.Host(), {"query", "HKLM\\Software\\VzTool", "/v", "Theirs", "/reg:64"});
  EXPECT_EQ(query.exitCode, 0) << query.err;
  EXPECT_NE(query.out.find("Theirs    REG_SZ    x"), std::string::npos) << query.out;
  const vztest::ToolRun add =
      vztest::RunRegTool(prefix_.Host(),
                         {"add", "HKLM\\Software\\VzTool", "/v", "Ours", "/d", "工具", "/f", "/reg:64"});
  EXPECT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzTool", L"/v", L"Ours"}), 0u);
  EndLongRunning(ours, scratch_);
  EXPECT_NE(SavedHive("system.reg").find("\"Ours\"=\"\\x5de5\\x5177\""), std::string::npos);
}

// Without the agent, the files as last saved are all there is: reads take them, and a change waits for the server
// to end and is refused when it does not, rather than be lost at its save.
TEST_F(WineHiveSyncTest, WithoutTheAgentChangesWaitForTheServerThenGiveWay) {
  constexpr auto kBound = 2500ms;
  SetLiveRegistryAgentForTesting(false);
  SetWineServerWaitForTesting(kBound);
  Process ours = StartLongRunningProgram();
  ASSERT_NE(RunningWineServer(prefix_.Host()), 0);
  EXPECT_TRUE(ReadValue(L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion").has_value());
  EXPECT_EQ(WriteValue(L"Software\\VzRefused", L"Value", L"lost"), reg::ERROR_CANTWRITE);
  EXPECT_EQ(ours.ExitCode(), STILL_ACTIVE);
  EndLongRunning(ours, scratch_);
  ASSERT_EQ(WriteValue(L"Software\\VzAccepted", L"Value", L"kept"), reg::ERROR_SUCCESS);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzAccepted", L"/v", L"Value"}), 0u);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzRefused"}), 1u);
}

}  // namespace
}  // namespace platform
