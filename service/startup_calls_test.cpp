// The start-up calls against the devportal's client service over TLS: only verified answers are used, and the
// installed updater is replaced only by a verified, https-fetched file with the listed CRC-32, under the lock.
#include "service/startup_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/ipc/shared_memory.h"
#include "platform/process/shell_execute.h"
#include "service/startup_answers.h"
#include "service/testing/devportal_client_test.h"
#include "service/testing/scripted_client_service.h"
#include "testing/eventually.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"

namespace service {
namespace {

// The two updaters have different contents, so comparing the bytes of the updater file tells which
// one is on disk; both exit 0, so starting either ends at once.
constexpr const char* kOldUpdater = "#!/bin/sh\n# installed updater\nexit 0\n";
constexpr const char* kNewUpdater = "#!/bin/sh\n# updater of the newer release\nexit 0\n";

// The service offers version 104 by default, and the client's own version is 103: 104 reads as
// newer, while 103 reads as not newer in the "same version" case.
class StartupCallsTest : public testing::DevportalClientTest {
 protected:
  void SetUp() override {
    // The service's version and updater are set before the base SetUp starts the server and loads
    // the client object.
    devportal::SetClientServiceUpdater(kNewUpdater);
    devportal::SetClientServiceVersion(104);
    DevportalClientTest::SetUp();
    devportal::SetClientServicePlainOrigin(server_.PlainUrl(""));
    // Shell starts are recorded, so each start of the updater can be checked through
    // TakeRecordedShellCalls.
    platform::SetShellRecordingForTesting(true);
  }
  // Undoes every process-wide service setting the tests change, and drops leftover recorded shell
  // calls, so the next test begins with none.
  void TearDown() override {
    devportal::HoldClientServiceUpdater(false);
    platform::SetShellRecordingForTesting(false);
    platform::TakeRecordedShellCalls();
    DevportalClientTest::TearDown();
    devportal::SetClientServiceVersion(103);
  }

  // With a suffix, gives the side files "_willdel" and "_backup" beside the updater; the tests
  // check these are gone after every query.
  std::string Updater(std::string_view suffix = {}) const {
    return program_.ProgramHost("AutoUpdater.exe" + std::string(suffix));
  }
  void InstallUpdater(const std::string& bytes) const { vztest::WriteBytes(Updater(), bytes); }
};

// Each mode aims the client at one misbehaving variant of the service; only the empty mode, the
// well-behaved service, may store the date.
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
    // Cleared per case, so a date found afterwards can only come from this case's call.
    client_.SetCurDate("");
    Aim(c.mode);
    EXPECT_EQ(GetInitParams(client_), c.stored) << c.mode;
    EXPECT_EQ(client_.CurDate(), c.stored ? "2031-07-08" : "") << c.mode;
  }
  // Puts back the default date, which OnlyTheUserInterfaceInstanceMakesTheCalls expects to see
  // stored.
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
    // Each case starts from its own updater file: the old one is removed, and a new one is written
    // only when the case names one.
    std::filesystem::remove(Updater());
    if (c.installed) {
      InstallUpdater(*c.installed);
    }
    // Set per case, because earlier cases change the version and the served bytes.
    devportal::SetClientServiceVersion(c.serviceVersion);
    devportal::SetClientServiceUpdater(c.served);
    Aim(c.mode);
    const VersionQueryResult result = QueryVersionThread(client_);

    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    // The swap result only means something when the listed updater was handled.
    if (c.outcome == VersionQueryOutcome::kUpdaterChecked) {
      EXPECT_EQ(result.swap, c.swap) << c.name;
    }
    // ReadBytes gives nullopt for a missing file, so "no updater installed" expects no file even
    // after kSwapFailed.
    EXPECT_EQ(vztest::ReadBytes(Updater()), c.afterwards) << c.name;
    EXPECT_FALSE(vztest::Exists(Updater("_willdel"))) << c.name;
    EXPECT_FALSE(vztest::Exists(Updater("_backup"))) << c.name;
    // Taken before the checks, so the next case starts with no recorded calls.
    const auto calls = platform::TakeRecordedShellCalls();
    EXPECT_EQ(result.updaterStarted, c.started) << c.name;
    // An ASSERT, so a wrong count stops before calls[0] is read.
    ASSERT_EQ(calls.size(), c.started ? 1u : 0u) << c.name;
    if (c.started) {
      EXPECT_EQ(calls[0].file, client_.UpdaterPath());
      EXPECT_EQ(calls[0].parameters, L"dozuvazave.ini");
    }
  }
}

// There are two routes to plain http: an http address in the listing is refused outright, and an
// https listing that redirects to http fails the download. In both cases the service counts no
// updater download and the installed file stays.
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
  // Recording is off, so the swapped updater really runs.
  platform::SetShellRecordingForTesting(false);
  const std::string marker = program_.root().Host("updater-ran.txt");
  // The new updater writes its first argument and its working folder into the marker, joined by
  // '|'.
  devportal::SetClientServiceUpdater("#!/bin/sh\nprintf '%s|%s' \"$1\" \"$(pwd)\" > '" + marker + "'\n");
  InstallUpdater(kOldUpdater);

  const VersionQueryResult result = QueryVersionThread(client_);
  ASSERT_EQ(result.swap, UpdaterSwapOutcome::kSwapped);
  ASSERT_TRUE(result.updaterStarted);
  const auto permissions = std::filesystem::status(Updater()).permissions();
  EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  std::optional<std::string> ran;
  // Polled, because the started updater runs on its own; the '|' shows the whole line was written.
  ASSERT_TRUE(vztest::Eventually([&] { return (ran = vztest::ReadBytes(marker)) && ran->find('|') != std::string::npos; }))
      << "the updater did not run";
  EXPECT_EQ(client_.UpdaterPath(), program_.ProgramFolder() + L"AutoUpdater.exe");
  // Started with no working folder of its own: it runs in the program's current one, not beside itself.
  ASSERT_NE(std::filesystem::current_path().string(), program_.ProgramHost());
  EXPECT_EQ(*ran, "dozuvazave.ini|" + std::filesystem::current_path().string());
}

TEST_F(StartupCallsTest, LeftoverNewFileNameIsNeverWrittenThrough) {
  // A "_willdel" left behind as a link to another file: the new updater goes into a file of its own.
  InstallUpdater(kOldUpdater);
  const std::string elsewhere = program_.root().Host("elsewhere.txt");
  vztest::WriteBytes(elsewhere, "not the updater");
  // A link at the "_willdel" name points to an unrelated file.
  std::filesystem::create_symlink(elsewhere, Updater("_willdel"));

  EXPECT_EQ(QueryVersionThread(client_).swap, UpdaterSwapOutcome::kSwapped);
  // The linked file keeps its text, so the swap did not write through the link.
  EXPECT_EQ(vztest::ReadBytes(elsewhere), "not the updater");
  EXPECT_FALSE(std::filesystem::is_symlink(Updater()));
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  // symlink_status reports the link itself even when it dangles, so this checks that the link is
  // gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Updater("_willdel"))));
}

// The test holds the lock the swap takes for this updater path. While it is held, the query
// reports kBusy, downloads nothing and starts nothing. After the scope releases the lock, the same
// query swaps.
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

TEST_F(StartupCallsTest, UpdaterFetchKeepsTheLimitsOfTheServiceAnswers) {
  // Exactly kMaxUpdaterBytes bytes. One more byte fails the download, and this size is taken.
  const std::string atTheCap(kMaxUpdaterBytes, 'u');
  const struct {
    const char* what;
    std::string mode;
    std::string served;
    UpdaterSwapOutcome swap;
  } cases[] = {
      // The listed https address answers with a redirect to another https address of the same service.
      {"redirected", "updater-redirect-http", kNewUpdater, UpdaterSwapOutcome::kDownloadFailed},
      {"one byte too large", "", atTheCap + "u", UpdaterSwapOutcome::kDownloadFailed},
      {"as large as taken", "", atTheCap, UpdaterSwapOutcome::kSwapped},
  };
  // The plain origin is also aimed at the TLS address, so the redirect mode sends the client to
  // another https address rather than to http.
  devportal::SetClientServicePlainOrigin(server_.TlsUrl(""));
  for (const auto& c : cases) {
    // Reinstalled each case, because a swapped case replaced the old updater.
    InstallUpdater(kOldUpdater);
    devportal::SetClientServiceUpdater(c.served);
    Aim(c.mode);
    const VersionQueryResult result = QueryVersionThread(client_);
    EXPECT_EQ(result.swap, c.swap) << c.what;
    // Compared as a whole: a difference in megabytes of bytes is no reading matter.
    EXPECT_TRUE(vztest::ReadBytes(Updater()) == (c.swap == UpdaterSwapOutcome::kSwapped ? c.served : kOldUpdater))
        << c.what;
    EXPECT_FALSE(vztest::Exists(Updater("_willdel"))) << c.what;
    // The updater is started once, and only after a swap.
    EXPECT_EQ(platform::TakeRecordedShellCalls().size(), c.swap == UpdaterSwapOutcome::kSwapped ? 1u : 0u)
        << c.what;
  }
}

TEST_F(StartupCallsTest, StalledUpdaterFetchEndsWhenTheThreadIsAskedToStop) {
  InstallUpdater(kOldUpdater);
  devportal::HoldClientServiceUpdater(true);  // answers only after a minute
  const int before = devportal::ClientServiceUpdaterDownloads();
  StartupCallThreads started = StartStartupServiceCalls(client_, ServiceCallerRole::kUserInterface);
  // Waits until the service has counted the download, so the stop request arrives while the fetch
  // is in flight.
  ASSERT_TRUE(vztest::Eventually([&] { return devportal::ClientServiceUpdaterDownloads() > before; }));

  started.queryVersion.RequestStop();
  // Well inside the minute the service holds its answer.
  ASSERT_EQ(started.queryVersion.Wait(20000), platform::WaitResult::kSignaled);
  // The init-params thread must end as well, or the client object could be touched after the test
  // ends.
  ASSERT_EQ(started.initParams.Wait(20000), platform::WaitResult::kSignaled);
  // A stopped fetch leaves the old updater, no side file, and no start.
  EXPECT_EQ(vztest::ReadBytes(Updater()), kOldUpdater);
  EXPECT_FALSE(vztest::Exists(Updater("_willdel")));
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());
}

// The service date keeps at most its first 19 characters: "2024-03-05 12:34:56.789" becomes
// "2024-03-05 12:34:56", and a 10-character date is kept whole.
TEST_F(StartupCallsTest, ServiceDateIsKeptToItsFieldOf19Characters) {
  const struct {
    std::string sent;
    std::string kept;
  } cases[] = {
      {"2024-03-05 12:34:56.789", "2024-03-05 12:34:56"},
      {"2024-03-05 12:34:56", "2024-03-05 12:34:56"},
      {"2024-03-05", "2024-03-05"},
  };
  for (const auto& c : cases) {
    devportal::SetClientServiceDate(c.sent);
    EXPECT_TRUE(GetInitParams(client_)) << c.sent;
    EXPECT_EQ(client_.CurDate(), c.kept) << c.sent;
  }
  // Restores the default date for the tests that follow.
  devportal::SetClientServiceDate("2024-03-05");
}

TEST_F(StartupCallsTest, DeeplyNestedSignedAnswersAreFailures) {
  // A separate server whose scripted routes return the text set by SetAnswer, as a signed reply,
  // to every request.
  testing::ScriptedClientService scripted;
  devportal::PortalServer server(devportal::LoopbackOptions());
  server.AddRoutes(scripted.Routes());
  ASSERT_TRUE(server.Start());
  // Overrides the fixture's aim, so both calls go to the scripted routes.
  client_.Request().SetBaseAddress(server.TlsUrl("/scripted/"));
  InstallUpdater(kOldUpdater);

  const struct {
    const char* what;
    std::string answer;
    bool usable;
  } cases[] = {
      {"well-formed", R"({"status":"SUCCESS","version":104,"initparams":{"curdate":"2031-07-08"}})", true},
      {"1001 open arrays", std::string(1001, '['), false},
      {"100000 open arrays", std::string(100000, '['), false},
      {"1001 closed arrays", std::string(1001, '[') + std::string(1001, ']'), false},
      {"nested in the answer", R"({"status":"SUCCESS","version":104,"files":)" + std::string(1001, '['), false},
  };
  for (const auto& c : cases) {
    scripted.SetAnswer(c.answer);
    client_.SetCurDate("");
    EXPECT_EQ(GetInitParams(client_), c.usable) << c.what;
    EXPECT_EQ(client_.CurDate(), c.usable ? "2031-07-08" : "") << c.what;
    const VersionQueryResult result = QueryVersionThread(client_);
    // The well-formed answer has version 104, above the client's 103, and no "files", so the query
    // ends in kNoUpdaterListed. The unusable answers end in kNoAnswer.
    EXPECT_EQ(result.outcome, c.usable ? VersionQueryOutcome::kNoUpdaterListed : VersionQueryOutcome::kNoAnswer)
        << c.what;
  }
  // Every answer was a signed reply to its request.
  for (const auto& call : scripted.Calls()) {
    // 7 has bits 1, 2 and 4 set, which the codec reads as scrambled, plain CRC and encrypted CRC.
    EXPECT_EQ(call.flags, 7u);
  }
  // Two requests per case, one per call, so every case reached the service for both calls.
  EXPECT_EQ(scripted.Calls().size(), 2 * std::size(cases));
  server.Stop();
}

TEST_F(StartupCallsTest, OnlyTheUserInterfaceInstanceMakesTheCalls) {
  InstallUpdater(kOldUpdater);
  // The browser role starts no thread, which shows as invalid handles.
  const StartupCallThreads none = StartStartupServiceCalls(client_, ServiceCallerRole::kBrowserSubProcess);
  EXPECT_FALSE(none.initParams.IsValid());
  EXPECT_FALSE(none.queryVersion.IsValid());

  const StartupCallThreads started = StartStartupServiceCalls(client_, ServiceCallerRole::kUserInterface);
  ASSERT_EQ(started.initParams.Wait(20000), platform::WaitResult::kSignaled);
  ASSERT_EQ(started.queryVersion.Wait(20000), platform::WaitResult::kSignaled);
  // Exactly two calls, so the browser role sent none.
  const auto calls = devportal::ClientServiceCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(client_.CurDate(), "2024-03-05");
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  for (const auto& call : calls) {
    EXPECT_EQ(call.flags, 7u);
    // The softid the client object was loaded with goes into both requests.
    EXPECT_EQ(call.params.at("softid"), "1000");
  }
}

TEST_F(StartupCallsTest, VersionQueryOutlivesTheClientObjectThatStartedIt) {
  InstallUpdater(kOldUpdater);
  // A separate client object, so the test controls when it is destroyed.
  auto starter = std::make_unique<CClientService>();
  starter->LoadIniSettings();
  // Copies the request settings, so this object reaches the same service over TLS.
  starter->Request() = client_.Request();
  // Kept beforehand, because the object is gone when the shell call is compared.
  const std::wstring updaterPath = starter->UpdaterPath();

  // The updater download is held, so it is still in flight when the object is destroyed.
  devportal::HoldClientServiceUpdater(true);
  const int before = devportal::ClientServiceUpdaterDownloads();
  const StartupCallThreads started = StartStartupServiceCalls(*starter, ServiceCallerRole::kUserInterface);
  // Waited for first, because the init-params call writes the date into *starter, which must
  // outlive it.
  ASSERT_EQ(started.initParams.Wait(20000), platform::WaitResult::kSignaled);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (devportal::ClientServiceUpdaterDownloads() == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  starter.reset();  // while the new updater is on its way
  // Once released, the query finishes from its own VersionQuery copy: it swaps the updater and
  // starts it at the path captured earlier.
  devportal::HoldClientServiceUpdater(false);

  ASSERT_EQ(started.queryVersion.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(vztest::ReadBytes(Updater()), kNewUpdater);
  const auto calls = platform::TakeRecordedShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, updaterPath);
}

// "autoupdater.exe" counts as listed, but "AutoUpdater.EXE" does not. A crc32 of "0x1a2B" reads as
// 0x1A2B, while a missing or numeric crc32 reads as 0. A missing "files" is usable but unlisted. A
// wrong member type, a FAILED status, a top-level array or truncated JSON is unusable.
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
  // The date is taken only when it is a string inside an "initparams" object.
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":{"curdate":"2024-03-05"}})"), "2024-03-05");
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":"2024-03-05"})"), std::nullopt);
  EXPECT_EQ(ParseInitParamsDate(R"({"status":"SUCCESS","initparams":{"curdate":20240305}})"), std::nullopt);
}

TEST(StartupAnswersTest, AnswersNestedPastTheParserLimitAreUnusable) {
  const std::string texts[] = {
      std::string(1001, '['),
      std::string(100000, '['),
      std::string(1001, '[') + std::string(1001, ']'),
      [] {
        // 1001 nested objects, each opened by {"a": and never closed.
        std::string objects;
        for (int i = 0; i < 1001; ++i) objects += "{\"a\":";
        return objects;
      }(),
      R"({"status":"SUCCESS","version":104,"files":[{"name":"AutoUpdater.exe","url":)" + std::string(5000, '['),
  };
  for (const std::string& text : texts) {
    // Only the first 40 characters are printed, so a failure message stays short.
    EXPECT_EQ(ParseInitParamsDate(text), std::nullopt) << text.substr(0, 40);
    EXPECT_EQ(ParseVersionAnswer(text).has_value(), false) << text.substr(0, 40);
  }
}

TEST(StartupAnswersTest, DownloadAddressDropsOneSlashAtTheSeam) {
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd/", "/a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd//", "a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("https://h/upd", "/a.exe"), "https://h/upd/a.exe");
  EXPECT_EQ(UpdaterDownloadAddress("", "/a.exe"), "/a.exe");
}

}  // namespace
}  // namespace service
