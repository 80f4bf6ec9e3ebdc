// The start-up calls against the devportal's client service over TLS: only verified answers are used, and the
// installed updater is replaced only by a verified, https-fetched file with the listed CRC-32, under the lock.
#include "service/startup_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/ipc/shared_memory.h"
#include "platform/process/shell_execute.h"
#include "service/startup_answers.h"
#include "service/testing/devportal_client_test.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"

namespace service {
namespace {

constexpr const char* kOldUpdater = "#!/bin/sh\n# installed updater\nexit 0\n";
constexpr const char* kNewUpdater = "#!/bin/sh\n# updater of the newer release\nexit 0\n";

class StartupCallsTest : public testing::DevportalClientTest {
 protected:
  void SetUp() override {
    devportal::SetClientServiceUpdater(kNewUpdater);
    devportal::SetClientServiceVersion(104);
    DevportalClientTest::SetUp();
    devportal::SetClientServicePlainOrigin(server_.PlainUrl(""));
    platform::SetShellRecordingForTesting(true);
  }
  void TearDown() override {
    devportal::HoldClientServiceUpdater(false);
    platform::SetShellRecordingForTesting(false);
    platform::TakeRecordedShellCalls();
    DevportalClientTest::TearDown();
    devportal::SetClientServiceVersion(103);
  }

  std::string Updater(std::string_view suffix = {}) const {
    return program_.ProgramHost("AutoUpdater.exe" + std::string(suffix));
  }
  void InstallUpdater(const std::string& bytes) const { vztest::WriteBytes(Updater(), bytes); }
};

TEST_F(StartupCallsTest, OnlyAVerifiedAnswerSetsTheServiceDate) {
  const struct {
    std::string mode;
    bool stored;
  } cases[] = {
      {"", true},           {"failed", false},    {"failed-success", false}, {"tampered", false},
      {"unsigned", false},  {"unchecked", false}, {"wrong-nonce", false},    {"other-key", false},
      {"not-found", false},
  };
  devportal::SetClientServiceDate("2031-07-08");
  for (const auto& c : cases) {
    client_.SetCurDate("");
    Aim(c.mode);
    EXPECT_EQ(GetInitParams(client_), c.stored) << c.mode;
    EXPECT_EQ(client_.CurDate(), c.stored ? "2031-07-08" : "") << c.mode;
  }
  devportal::SetClientServiceDate("2024-03-05");
}

TEST_F(StartupCallsTest, UpdaterIsReplacedOnlyByAVerifiedHttpsDownloadWithTheListedCrc) {
  const struct {
    std::string name;
    std::string mode;
    std::optional<std::string> installed;  // nullopt: no updater on disk
    int serviceVersion;
    VersionQueryOutcome outcome;
    UpdaterSwapOutcome swap;
    std::optional<std::string> afterwards;
    bool started;
    std::string served = kNewUpdater;  // the bytes the service hands out as the updater
  } cases[] = {
      {"newer release", "", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked, UpdaterSwapOutcome::kSwapped,
       kNewUpdater, true},
      {"same version", "", kOldUpdater, 103, VersionQueryOutcome::kNotNewer, {}, kOldUpdater, false},
      {"already current", "", kNewUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kAlreadyCurrent, kNewUpdater, false},
      {"wrong crc", "updater-wrong-crc", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kWrongChecksum, kOldUpdater, false},
      {"download fails", "updater-missing", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kDownloadFailed, kOldUpdater, false},
      {"plain http", "updater-http", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kRefusedAddress, kOldUpdater, false},
      {"failure answer with success members", "failed-success", kOldUpdater, 104, VersionQueryOutcome::kNoAnswer,
       {}, kOldUpdater, false},
      {"tampered", "tampered", kOldUpdater, 104, VersionQueryOutcome::kNoAnswer, {}, kOldUpdater, false},
      {"unsigned", "unsigned", kOldUpdater, 104, VersionQueryOutcome::kNoAnswer, {}, kOldUpdater, false},
      {"no updater installed", "", std::nullopt, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kSwapFailed, std::nullopt, false},
      {"no updater listed", "updater-none", kOldUpdater, 104, VersionQueryOutcome::kNoUpdaterListed, {},
       kOldUpdater, true},
      // A listing without its CRC-32 reads as 0, which the new file's CRC-32 does not match.
      {"no crc listed", "updater-no-crc", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kWrongChecksum, kOldUpdater, false},
      // An empty body has the CRC-32 0 as well: it must not take the installed updater's place.
      {"empty file, no crc listed", "updater-no-crc", kOldUpdater, 104, VersionQueryOutcome::kUpdaterChecked,
       UpdaterSwapOutcome::kDownloadFailed, kOldUpdater, false, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(Updater());
    if (c.installed) {
      InstallUpdater(*c.installed);
    }
    devportal::SetClientServiceVersion(c.serviceVersion);
    devportal::SetClientServiceUpdater(c.served);
    Aim(c.mode);
    const VersionQueryResult result = QueryVersionThread(client_);

    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    if (c.outcome == VersionQueryOutcome::kUpdaterChecked) {
      EXPECT_EQ(result.swap, c.swap) << c.name;
    }
    EXPECT_EQ(vztest::ReadBytes(Updater()), c.afterwards) << c.name;
    EXPECT_FALSE(vztest::Exists(Updater("_willdel"))) << c.name;
    EXPECT_FALSE(vztest::Exists(Updater("_backup"))) << c.name;
    const auto calls = platform::TakeRecordedShellCalls();
    EXPECT_EQ(result.updaterStarted, c.started) << c.name;
    ASSERT_EQ(calls.size(), c.started ? 1u : 0u) << c.name;
    if (c.started) {
      EXPECT_EQ(calls[0].file, client_.UpdaterPath());
      EXPECT_EQ(calls[0].parameters, L"dozuvazave.ini");
    }
  }
}

TEST_F(StartupCallsTest, UpdaterIsNeverFetchedOverPlainHttp) {
  const struct {
    std::string mode;
    UpdaterSwapOutcome swap;
  } cases[] = {
      {"updater-http", UpdaterSwapOutcome::kRefusedAddress},
      {"updater-redirect-http", UpdaterSwapOutcome::kDownloadFailed},
  };
  InstallUpdater(kOldUpdater);
  for (const auto& c : cases) {
    Aim(c.mode);
    const int before = devportal::ClientServiceUpdaterDownloads();
    EXPECT_EQ(QueryVersionThread(client_).swap, c.swap) << c.mode;
    EXPECT_EQ(devportal::ClientServiceUpdaterDownloads(), before) << c.mode;
    EXPECT_EQ(vztest::ReadBytes(Updater()), kOldUpdater) << c.mode;
  }
}

TEST_F(StartupCallsTest, ReplacedUpdaterIsExecutableAndStartsWithTheSettingsFile) {
  platform::SetShellRecordingForTesting(false);
  const std::string marker = program_.root().Host("updater-ran.txt");
  devportal::SetClientServiceUpdater("#!/bin/sh\nprintf '%s|%s' \"$1\" \"$(pwd)\" > '" + marker + "'\n");
  InstallUpdater(kOldUpdater);

  const VersionQueryResult result = QueryVersionThread(client_);
  ASSERT_EQ(result.swap, UpdaterSwapOutcome::kSwapped);
  ASSERT_TRUE(result.updaterStarted);
  const auto permissions = std::filesystem::status(Updater()).permissions();
  EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<std::string> ran;
  while (!(ran = vztest::ReadBytes(marker)) || ran->find('|') == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the updater did not run";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(client_.UpdaterPath(), program_.ProgramFolder() + L"AutoUpdater.exe");
  EXPECT_EQ(*ran, "dozuvazave.ini|" + program_.ProgramHost());
}

TEST_F(StartupCallsTest, LeftoverNewFileNameIsNeverWrittenThrough) {
  // A "_willdel" left behind as a link to another file: the new updater goes into a file of its own.
  InstallUpdater(kOldUpdater);
  const std::string elsewhere = program_.root().Host("elsewhere.txt");
  vztest::WriteBytes(elsewhere, "not the updater");
  std::filesystem::create_symlink(elsewhere, Updater("_willdel"));

  EXPECT_EQ(QueryVersionThread(client_).swap, UpdaterSwapOutcome::kSwapped);
  EXPECT_EQ(vztest::ReadBytes(elsewhere), "not the updater");
  EXPECT_FALSE(std::filesystem::is_symlink(Updater()));
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Updater("_willdel"))));
}

TEST_F(StartupCallsTest, HeldLockKeepsASecondReplacementAway) {
  InstallUpdater(kOldUpdater);
  platform::ipc::SharedMemory area;
  ASSERT_TRUE(area.Create(CUpdaterSwap::LockName(client_.UpdaterPath())));
  {
    const platform::ipc::SharedMemory::ExclusiveLock held(area);
    ASSERT_TRUE(held.IsHeld());
    const int before = devportal::ClientServiceUpdaterDownloads();
    const VersionQueryResult busy = QueryVersionThread(client_);
    EXPECT_EQ(busy.swap, UpdaterSwapOutcome::kBusy);
    EXPECT_FALSE(busy.updaterStarted);
    EXPECT_EQ(devportal::ClientServiceUpdaterDownloads(), before);
    EXPECT_EQ(vztest::ReadBytes(Updater()), kOldUpdater);
  }
  EXPECT_EQ(QueryVersionThread(client_).swap, UpdaterSwapOutcome::kSwapped);
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
}

TEST_F(StartupCallsTest, OnlyTheUserInterfaceInstanceMakesTheCalls) {
  InstallUpdater(kOldUpdater);
  const StartupCallThreads none = StartStartupServiceCalls(client_, ServiceCallerRole::kBrowserSubProcess);
  EXPECT_FALSE(none.initParams.IsValid());
  EXPECT_FALSE(none.queryVersion.IsValid());

  const StartupCallThreads started = StartStartupServiceCalls(client_, ServiceCallerRole::kUserInterface);
  ASSERT_EQ(started.initParams.Wait(20000), platform::WaitResult::kSignaled);
  ASSERT_EQ(started.queryVersion.Wait(20000), platform::WaitResult::kSignaled);
  const auto calls = devportal::ClientServiceCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(client_.CurDate(), "2024-03-05");
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  for (const auto& call : calls) {
    EXPECT_EQ(call.flags, 7u);
    EXPECT_EQ(call.params.at("softid"), "1000");
  }
}

TEST_F(StartupCallsTest, VersionQueryOutlivesTheClientObjectThatStartedIt) {
  InstallUpdater(kOldUpdater);
  auto starter = std::make_unique<CClientService>();
  starter->LoadIniSettings();
  starter->Request() = client_.Request();
  const std::wstring updaterPath = starter->UpdaterPath();

  devportal::HoldClientServiceUpdater(true);
  const int before = devportal::ClientServiceUpdaterDownloads();
  const StartupCallThreads started = StartStartupServiceCalls(*starter, ServiceCallerRole::kUserInterface);
  ASSERT_EQ(started.initParams.Wait(20000), platform::WaitResult::kSignaled);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (devportal::ClientServiceUpdaterDownloads() == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  starter.reset();  // while the new updater is on its way
  devportal::HoldClientServiceUpdater(false);

  ASSERT_EQ(started.queryVersion.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  const auto calls = platform::TakeRecordedShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, updaterPath);
}

TEST(StartupAnswersTest, VersionAnswersOfTheWrongShapeAreUnusable) {
  const struct {
    const char* text;
    bool usable;
    bool listed;
    std::uint32_t crc;
  } cases[] = {
      {R"({"status":"SUCCESS","version":104,"baseurl":"b","files":[{"name":"autoupdater.exe","url":"/u","crc32":"0x1a2B"}]})",
       true, true, 0x1A2B},
      {R"({"status":"SUCCESS","version":104,"files":[{"name":"AutoUpdater.EXE","url":"/u","crc32":"1"}]})", true,
       false, 0},
      {R"({"status":"SUCCESS","version":104,"files":[{"name":"AutoUpdater.exe","url":"/u"}]})", true, true, 0},
      {R"({"status":"SUCCESS","version":104,"files":[{"name":"AutoUpdater.exe","crc32":7}]})", true, true, 0},
      {R"({"status":"SUCCESS","version":104})", true, false, 0},
      {R"({"status":"SUCCESS","version":"104","files":[]})", false, false, 0},
      {R"({"status":"SUCCESS","version":104,"files":{"name":"AutoUpdater.exe"}})", false, false, 0},
      {R"({"status":"SUCCESS","version":104,"files":["AutoUpdater.exe"]})", false, false, 0},
      {R"({"status":"SUCCESS","version":104,"baseurl":5,"files":[]})", false, false, 0},
      {R"({"status":"FAILED","version":104,"files":[]})", false, false, 0},
      {R"(["status","SUCCESS"])", false, false, 0},
      {R"({"status":"SUCCESS","version":104,)", false, false, 0},
  };
  for (const auto& c : cases) {
    const auto answer = ParseVersionAnswer(c.text);
    ASSERT_EQ(answer.has_value(), c.usable) << c.text;
    if (answer) {
      ASSERT_EQ(answer->updater.has_value(), c.listed) << c.text;
      if (c.listed) {
        EXPECT_EQ(answer->updater->crc32, c.crc) << c.text;
      }
    }
  }
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":{"curdate":"2024-03-05"}})"), "2024-03-05");
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":"2024-03-05"})"), std::nullopt);
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":{"curdate":20240305}})"), std::nullopt);
}

TEST(StartupAnswersTest, DownloadAddressDropsOneSlashAtTheSeam) {
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd/", "/a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd//", "a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd", "/a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("", "/a.exe"), "/a.exe");
}

}  // namespace
}  // namespace service
