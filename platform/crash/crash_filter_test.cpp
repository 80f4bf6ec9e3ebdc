/*
 * Checks the dump name against fixed instants and zones, then runs crash_test_child once per crash
 * mode in a folder with a fake reporter. Each run must end the child by the expected signal. It
 * must leave exactly one dump, named between the child's start and end times, with the expected
 * header and backtrace. It must make the reporter record a single argument and an empty
 * blocked-signal mask. A last test checks that InstallCrashFilter refuses folders it cannot hold
 * whole.
 */
#include "platform/crash/crash_filter.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/crash/dump_name.h"
#include "platform/crash/utc_offset_table.h"
#include "platform/ipc/test_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace platform::crash {
namespace {

namespace fs = std::filesystem;
using platform::ipc::TestChild;

TEST(DumpNameTest, FormatsTheLocalTimeOfTheCrash) {
  // 2024-03-05 14:07:09.042 in a zone eight hours east of UTC.
  const std::int64_t utc = 1709618829;  // 2024-03-05 06:07:09 UTC
  // 1709618829 + 28800 = 1709647629 s, which is 14:07:09 local, and millisecond 42 is padded to
  // "042".
  LocalTime local = LocalTimeFromEpoch(utc, 42, 8 * 3600);
  char name[kDumpFileNameLength + 1];
  ASSERT_EQ(FormatDumpFileName(local, name, sizeof(name)), kDumpFileNameLength);
  EXPECT_STREQ(name, "2024-03-05 14-07-09-042.dmp");

  struct Case { std::int64_t epoch; long offset; const char* expected; };
  for (const Case& c : {Case{0, 0, "1970-01-01 00-00-00-000.dmp"},
                        Case{951782400, 0, "2000-02-29 00-00-00-000.dmp"},
                        Case{1704067199, 0, "2023-12-31 23-59-59-000.dmp"},
                        Case{1704067199, 3600, "2024-01-01 00-59-59-000.dmp"},
                        Case{0, -3600, "1969-12-31 23-00-00-000.dmp"}}) {
    FormatDumpFileName(LocalTimeFromEpoch(c.epoch, 0, c.offset), name, sizeof(name));
    EXPECT_STREQ(name, c.expected) << c.epoch << " " << c.offset;
  }
  // A buffer of exactly kDumpFileNameLength leaves no room for the zero, so nothing is written and
  // 0 comes back.
  EXPECT_EQ(FormatDumpFileName(local, name, kDumpFileNameLength), 0u);
}

TEST(DumpNameTest, NamesTheCrashByTheOffsetInForceAtItsMoment) {
  constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
  constexpr char kEasternAustralia[] = "AEST-10AEDT,M10.1.0,M4.1.0/3";
  struct Case {
    const char* zone;
    std::int64_t crash;
    const char* expected;
  };
  const Case cases[] = {
      {kCentralEurope, 1711846799, "2024-03-31 01-59-59-250.dmp"},  // the last second of winter time
      {kCentralEurope, 1711846800, "2024-03-31 03-00-00-250.dmp"},  // the first of summer time
      {kCentralEurope, 1729990799, "2024-10-27 02-59-59-250.dmp"},
      {kCentralEurope, 1729990800, "2024-10-27 02-00-00-250.dmp"},  // the clock goes back
      {kCentralEurope, 1751371200, "2025-07-01 14-00-00-250.dmp"},  // the next year's summer
      {kEasternAustralia, 1712419199, "2024-04-07 02-59-59-250.dmp"},
      {kEasternAustralia, 1712419200, "2024-04-07 02-00-00-250.dmp"},
      {kEasternAustralia, 1728143999, "2024-10-06 01-59-59-250.dmp"},
      {kEasternAustralia, 1728144000, "2024-10-06 03-00-00-250.dmp"},
      {"CST-8", 1751371200, "2025-07-01 20-00-00-250.dmp"},
  };
  // Starting in January makes each table hold the zone's changes of the year ahead: CET starts at
  // +3600 and AEST-10AEDT starts at +39600.
  const std::int64_t start = 1705276800;  // 2024-01-15 00:00 UTC: the process started in January
  for (const Case& c : cases) {
    UtcOffsetTable zone;
    {
      // TZ is set only while the table is built; tzset afterwards reloads the restored zone for
      // later tests, and the formatting reads offsets from the table alone.
      vztest::ScopedEnv tz("TZ", c.zone);
      zone.Build(start);
    }
    tzset();
    char name[kDumpFileNameLength + 1];
    // At 1711846799 the winter offset of +3600 gives 01:59:59; one second later the table holds
    // +7200, which gives 03:00:00.
    ASSERT_EQ(FormatDumpFileNameAt(zone, c.crash, 250, name, sizeof(name)), kDumpFileNameLength);
    EXPECT_STREQ(name, c.expected) << c.zone << " " << c.crash;
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Each parameter pairs the child's crash mode with the signal the child must die of.
class CrashFilterTest : public ::testing::TestWithParam<std::pair<const char*, int>> {
 protected:
  void SetUp() override {
    // A long folder with spaces: the dump path is neither cut nor split into several arguments.
    folder_ = root_ + "/program files " + std::string(120, 'x') + "/vovozad dir";
    fs::create_directories(folder_);
    record_ = root_ + "/reporter.txt";
    // A shell script stands in for the reporter under the exact name the filter runs.
    std::ofstream reporter(folder_ + "/ErrorReporter.exe");
    // It records its arguments and the signals it starts with blocked: the crashed thread's mask must not reach it.
    reporter << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(grep SigBlk /proc/$$/status)\" > '" << record_
             << ".tmp'\nmv '" << record_ << ".tmp' '" << record_ << "'\n";
    reporter.close();
    // owner_all includes the execute bit that execve needs.
    fs::permissions(folder_ + "/ErrorReporter.exe", fs::perms::owner_all);
  }

  std::string WaitForReporterRecord() {
    // The record is polled for up to 2000 × 10 ms = 20 s; the script writes to a temporary file
    // and renames it, so a record that exists is complete.
    for (int i = 0; i < 2000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(record_);
  }

  vztest::TempDir dir_;
  // Initialised after dir_ because members are built in declaration order.
  std::string root_ = dir_.Host();
  std::string folder_, record_;
};

// The dump name for the instant in a zone 13 h 45 min east of UTC, the child's zone.
constexpr char kChildZone[] = "TZ=XYZ-13:45";
// Uses the filter's own formatter with the fixed offset 13 × 3600 + 45 × 60 = 49500 s, so the
// bounds are written exactly as the child writes its name.
std::string ChildZoneDumpName(std::chrono::system_clock::time_point instant) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  char name[kDumpFileNameLength + 1];
  FormatDumpFileName(LocalTimeFromEpoch(ms / 1000, static_cast<int>(ms % 1000), 13 * 3600 + 45 * 60), name,
                     sizeof(name));
  return name;
}

TEST_P(CrashFilterTest, WritesTheDumpThenStartsTheReporterAndEndsBySignal) {
  const auto [how, expectedSignal] = GetParam();
  TestChild child;
  const auto started = std::chrono::system_clock::now();
  // The child gets the folder and the mode as arguments and kChildZone as its environment.
  ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/crash_test_child", {folder_, how}, {kChildZone}));
  ASSERT_EQ(child.ReadLine(), "installed");
  // The child points standard error at standard output, so the filter's message arrives on the
  // same pipe.
  EXPECT_EQ(child.ReadLine(), kCrashMessage);
  auto status = child.Wait();
  const auto ended = std::chrono::system_clock::now();
  ASSERT_TRUE(status.has_value());
  // WIFSIGNALED holds only if EndBySignal's re-raise killed the child, not if it exited.
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), expectedSignal);

  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}-\d{3}\.dmp)")));
  // The names sort as their times do: the crash came between the start and the end of the child.
  EXPECT_LE(ChildZoneDumpName(started), dumps[0].filename().string());
  EXPECT_GE(ChildZoneDumpName(ended), dumps[0].filename().string());
  const std::string dump = ReadFile(dumps[0]);
  EXPECT_EQ(dump.rfind("signal " + std::to_string(expectedSignal) + " ", 0), 0u) << dump;
  EXPECT_NE(dump.find("\naddress 0x"), std::string::npos);
  EXPECT_NE(dump.find("\nbacktrace\n"), std::string::npos);
  // The header ends in five newlines, so more than six requires at least two backtrace frames.
  EXPECT_GT(std::count(dump.begin(), dump.end(), '\n'), 6);

  // The record lists the argument count, the one argument (settings name, comma, full dump path),
  // and an all-zero SigBlk mask.
  EXPECT_EQ(WaitForReporterRecord(), "1\ndozuvazave.ini," + dumps[0].string() + "\nSigBlk:\t0000000000000000\n");
}

// Each overflow mode reaches SIGSEGV only if the overflowing thread has its own alternate stack.
INSTANTIATE_TEST_SUITE_P(FatalSignals, CrashFilterTest,
                         ::testing::Values(std::make_pair("segv", SIGSEGV), std::make_pair("abort", SIGABRT),
                                           std::make_pair("fpe", SIGFPE), std::make_pair("overflow", SIGSEGV),
                                           std::make_pair("thread-overflow", SIGSEGV),
                                           std::make_pair("handle-overflow", SIGSEGV)));

TEST(CrashFilterInstallTest, RefusesAFolderItWouldHaveToCut) {
  // 5000 characters exceeds PATH_MAX, and an empty folder has no path to prefix the dump with.
  EXPECT_FALSE(InstallCrashFilter(std::string(5000, 'a')));
  EXPECT_FALSE(InstallCrashFilter(""));
}

}  // namespace
}  // namespace platform::crash
