#include "platform/process/wine_hive_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/process/wine.h"
#include "platform/registry/registry.h"

namespace platform {
namespace {

namespace reg = platform::registry;

constexpr std::uint32_t kLongEnough = 120000;
constexpr wchar_t kRegProgram[] = L"C:\\windows\\system32\\reg.exe";

class WineHiveSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> reason = vztest::WineUnavailable()) GTEST_SKIP() << *reason;
    ASSERT_EQ(prefix_.problem(), "");
    InstallWineHiveSync();
  }
  void TearDown() override { SetWineServerWaitForTesting({}); }

  // Wine's own reg.exe with these arguments, to its end; its exit code.
  static std::uint32_t RunReg(const std::vector<std::wstring>& arguments) {
    Process process = Process::Start(BuildCommandLine(kRegProgram, arguments));
    if (!process) return 0xFFFFFFFFu;
    if (process.Wait(kLongEnough) != WaitResult::kSignaled) return 0xFFFFFFFEu;
    return process.ExitCode();
  }

  static std::optional<std::wstring> ReadValue(const wchar_t* key, const wchar_t* name) {
    reg::HKEY handle{};
    if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &handle) !=
        reg::ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> data(1024);
    auto size = static_cast<std::uint32_t>(data.size());
    const reg::LSTATUS status = reg::RegQueryValueExW(handle, name, nullptr, data.data(), &size);
    reg::RegCloseKey(handle);
    if (status != reg::ERROR_SUCCESS) return std::nullopt;
    return reg::RegStringFromBytes(data.data(), size);
  }

  static reg::LSTATUS WriteValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    reg::HKEY handle{};
    reg::LSTATUS status = reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_ALL_ACCESS |
                                                                                   reg::KEY_WOW64_64KEY,
                                               &handle, nullptr);
    if (status != reg::ERROR_SUCCESS) return status;
    const std::string bytes = reg::RegStringToBytes(value);
    status = reg::RegSetValueExW(handle, name, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<std::uint32_t>(bytes.size()));
    reg::RegCloseKey(handle);
    return status;
  }

  vztest::TestWinePrefix prefix_;
};

TEST_F(WineHiveSyncTest, WeReadWhatAWindowsProgramWroteTheMomentItEnds) {
  ASSERT_EQ(RunReg({L"add", L"HKLM\\Software\\VzSync", L"/v", L"Written", L"/t", L"REG_SZ", L"/d", L"由程序写入",
                    L"/f"}),
            0u);
  // The wine server has not saved yet; the read waits for it.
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

// A program that keeps its wine server busy for a few seconds: Windows' own way to sleep.
std::vector<std::wstring> PingArguments(int seconds) {
  return {L"/c", L"ping", L"-n", std::to_wstring(seconds + 1), L"127.0.0.1"};
}

constexpr auto kBound = std::chrono::milliseconds(2500);
using Clock = std::chrono::steady_clock;

TEST_F(WineHiveSyncTest, WhileOurProgramRunsReadsTakeTheFilesAndWritesWaitThenGiveWay) {
  SetWineServerWaitForTesting(kBound);
  Process ours = Process::Start(BuildCommandLine(L"C:\\windows\\system32\\cmd.exe", PingArguments(6)));
  ASSERT_TRUE(ours.IsValid()) << GetLastError();
  while (RunningWineServer(prefix_.Host()) == 0 && ours.Wait(20) == WaitResult::kTimeout) {
  }
  ASSERT_NE(RunningWineServer(prefix_.Host()), 0);

  // Its server cannot end before it does: nothing to wait for.
  const auto read = Clock::now();
  EXPECT_TRUE(ReadValue(L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion").has_value());
  EXPECT_LT(Clock::now() - read, kBound);
  // A change now would be written over by the server's save: refused after the bounded wait.
  const auto write = Clock::now();
  EXPECT_EQ(WriteValue(L"Software\\VzRefused", L"Value", L"lost"), reg::ERROR_CANTWRITE);
  EXPECT_GE(Clock::now() - write, kBound);
  EXPECT_EQ(ours.ExitCode(), STILL_ACTIVE);

  ASSERT_EQ(ours.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(ours.ExitCode(), 0u);
  ASSERT_EQ(WriteValue(L"Software\\VzAccepted", L"Value", L"kept"), reg::ERROR_SUCCESS);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzAccepted", L"/v", L"Value"}), 0u);
  EXPECT_EQ(RunReg({L"query", L"HKLM\\Software\\VzRefused"}), 1u);
}

TEST_F(WineHiveSyncTest, AServerBusyWithSomeoneElsesProgramCostsOneBoundedWait) {
  SetWineServerWaitForTesting(kBound);
  // Started around the process layer, as another program would start it.
  ProcessOptions options;
  options.environment = WineEnvironment(prefix_.Host());
  std::vector<std::wstring> arguments = {L"cmd"};
  for (const std::wstring& argument : PingArguments(8)) arguments.push_back(argument);
  Process theirs = Process::StartHost(GetWineProgram(), arguments, options);
  ASSERT_TRUE(theirs.IsValid()) << GetLastError();
  while (RunningWineServer(prefix_.Host()) == 0 && theirs.Wait(20) == WaitResult::kTimeout) {
  }
  ASSERT_NE(RunningWineServer(prefix_.Host()), 0);

  const auto first = Clock::now();
  EXPECT_TRUE(ReadValue(L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion").has_value());
  EXPECT_GE(Clock::now() - first, kBound);
  const auto second = Clock::now();
  EXPECT_TRUE(ReadValue(L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion").has_value());
  EXPECT_LT(Clock::now() - second, kBound);

  EXPECT_EQ(theirs.ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(theirs.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(theirs.ExitCode(), 0u);
}

}  // namespace
}  // namespace platform
