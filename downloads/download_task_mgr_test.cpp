// The direct downloads end to end on this machine: the devportal over TLS, real files, real child processes, a real
// kit window hearing the messages.
#include "downloads/download_task_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "devportal/service/client_service_routes.h"
#include "devportal/test_routes.h"
#include "downloads/download_test_fixture.h"
#include "downloads/soft_task_state.h"
#include "foundation/config/product_settings.h"
#include "platform/process/shell_execute.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

using platform::text::Utf8ToWide;
using platform::text::WideToAnsi;
using States = std::vector<std::pair<int, int>>;

// The progress of a whole transfer is a rise from 0 to 100 between its start and the install state.
States WithoutRises(const States& states) {
  States kept;
  for (const auto& entry : states) {
    if (entry.first != 1 || entry.second == 0) kept.push_back(entry);
  }
  return kept;
}

std::string Report(int softId, int down, int install, const std::string& msg, const std::string& source = "1") {
  return "{\"softName\":\"" + WideToAnsi(L"演示 " + std::to_wstring(softId)) + "\",\"softId\":" +
         std::to_string(softId) + ",\"source\":\"" + source + "\",\"downStatus\":" + std::to_string(down) +
         ",\"installStatus\":" + std::to_string(install) + ",\"msg\":\"" + msg + "\"}";
}

std::vector<std::string> Sorted(std::vector<std::string> details) {
  std::sort(details.begin(), details.end());
  return details;
}

TEST_F(DownloadTest, APackageThatIsNoInstallerIsFetchedWholeAndShownInTheFileManager) {
  const std::string bytes = devportal::TestPattern(0, 300000);
  struct Case {
    int softId;
    std::string name;
  };
  const Case cases[] = {{11, "pack.zip"}, {12, "readme"}, {13, "setup.exe.txt"}};
  for (const Case& c : cases) {
    ServePackage(c.name, bytes);
    ASSERT_TRUE(manager_->AddTask(TaskJson(c.softId, c.name, PackageUrl(c.name), ",\"nSource\":3")));
    ASSERT_TRUE(RunUntilEnded(c.softId)) << c.name;
    const States states = StatesOf(c.softId);
    EXPECT_EQ(WithoutRises(states), (States{{1, 0}, {2, 0}, {0, 0}})) << c.name;
    EXPECT_EQ(states[states.size() - 3], (std::pair{1, 100})) << c.name;
    EXPECT_EQ(vztest::ReadBytes(PackageHost(c.name)), bytes) << c.name;
    const std::wstring path = folder_ + Utf8ToWide(c.name);
    EXPECT_EQ(platform::TakeRecordedShellCalls(),
              (std::vector<platform::ShellCall>{{L"open", L"explorer.exe", L"/select, \"" + path + L"\""}}))
        << c.name;
    ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() == 2; })) << c.name;
    EXPECT_EQ(ReportDetails(), Sorted({Report(c.softId, 0, 0, "", "3"), Report(c.softId, 1, 0, "download_success", "3")}));
    devportal::ClearClientServiceCalls();
  }
  // Only the packages: no part file is left behind.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"pack.zip", "readme", "setup.exe.txt"}));
  const std::vector<SoftTaskInfo> completed = manager_->CopyCompletedList();
  ASSERT_EQ(completed.size(), 3u);
  EXPECT_EQ(completed[0].state, 0);
  EXPECT_TRUE(manager_->CopyDownloadingList().empty());
  EXPECT_EQ(rescans_, 3);
}

TEST_F(DownloadTest, FailuresEndInTheFailedStateWithNothingLeftInTheFolder) {
  struct Case {
    const char* what;
    std::string url;
    std::string msg;
  };
  const Case cases[] = {
      {"no length announced", TlsUrl("/test/chunked?n=5000"), "download_error_getfilesize_fail"},
      {"no such package", PackageUrl("missing.exe"), "download_error_getfilesize_fail"},
      {"unreachable", "https://127.0.0.1:1/setup.exe", "download_error_getfilesize_fail"},
      // The server announces 200000 bytes and drops the connection after 50000.
      {"dropped mid-transfer", TlsUrl("/test/truncated?n=50000&claim=200000"), "download_fail code:18"},
      // The size query announces 1000 bytes; the body is not those 1000 bytes.
      {"shorter, no length", TlsUrl("/test/short?claim=1000&n=500"), "download_fail code:18"},
      {"shorter length", TlsUrl("/test/short?claim=1000&n=500&length=1"), "download_fail code:18"},
      {"longer length", TlsUrl("/test/short?claim=1000&n=1500&length=1"), "download_fail code:63"},
      {"longer, no length", TlsUrl("/test/short?claim=1000&n=1500"), "download_fail code:63"},
  };
  int softId = 100;
  for (const Case& c : cases) {
    ++softId;
    ASSERT_TRUE(manager_->AddTask(TaskJson(softId, "setup.exe", c.url))) << c.what;
    ASSERT_TRUE(RunUntilEnded(softId)) << c.what;
    EXPECT_EQ(WithoutRises(StatesOf(softId)), (States{{1, 0}, {-6, 0}, {6, 0}})) << c.what;
    ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() == 2; })) << c.what;
    EXPECT_EQ(ReportDetails(), Sorted({Report(softId, 0, 0, ""), Report(softId, 2, 0, c.msg)})) << c.what;
    devportal::ClearClientServiceCalls();
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << c.what;
    EXPECT_TRUE(platform::TakeRecordedShellCalls().empty()) << c.what;
  }
  // The failed records stay for a retry, and are not counted as active.
  const std::vector<SoftTaskInfo> failed = manager_->CopyDownloadingList();
  ASSERT_EQ(failed.size(), std::size(cases));
  for (const SoftTaskInfo& info : failed) EXPECT_EQ(info.state, 6);
  ASSERT_TRUE(manager_->PostTaskCount());
  ASSERT_TRUE(RunUntil([&] { return HeardSoFar().back().message == WM_ZEDAROV_DOWNLOAD_COUNT; }));
  EXPECT_EQ(HeardSoFar().back().wParam, 0u);
  // A retry: the record goes, the same request comes again and fails again.
  EXPECT_FALSE(manager_->AddTask(failed[0].taskJson));
  manager_->RemoveTask(failed[0].softId);
  EXPECT_TRUE(manager_->AddTask(failed[0].taskJson));
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle() && manager_->CopyDownloadingList().size() == std::size(cases); }));
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A server that stops sending fails the task once nothing has come for the stall bound (a setting; short here),
// in its size query or in its body; a user's cancel does not wait for that bound.
TEST_F(DownloadTest, AStalledServerFailsTheTaskAfterTheBoundAndACancelEndsItAtOnce) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"1");
  struct Case {
    const char* what;
    std::string url;
    std::string msg;
  };
  const Case cases[] = {
      {"size query", TlsUrl("/test/stall"), "download_error_getfilesize_fail"},
      {"body", TlsUrl("/test/stall?after=1000"), "download_fail code:28"},
  };
  int softId = 120;
  for (const Case& c : cases) {
    ++softId;
    ASSERT_TRUE(manager_->AddTask(TaskJson(softId, "stalled.zip", c.url))) << c.what;
    // The server holds a stalled answer for a minute.
    ASSERT_TRUE(RunUntilEnded(softId, 20)) << c.what;
    EXPECT_EQ(WithoutRises(StatesOf(softId)), (States{{1, 0}, {-6, 0}, {6, 0}})) << c.what;
    ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() == 2; })) << c.what;
    EXPECT_EQ(ReportDetails(), Sorted({Report(softId, 0, 0, ""), Report(softId, 2, 0, c.msg)})) << c.what;
    devportal::ClearClientServiceCalls();
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{}) << c.what;
  }

  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"600");
  ASSERT_TRUE(manager_->AddTask(TaskJson(129, "stalled.zip", TlsUrl("/test/stall?after=1000"))));
  ASSERT_TRUE(RunUntil([&] { return StatesOf(129).size() >= 2; }));  // a rise: the body has begun
  manager_->RemoveTask(129);
  const auto cancelled = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST_F(DownloadTest, HostileOrMissingFileNamesAreRefusedAndNothingIsWritten) {
  ServePackage("good.zip", "zip");
  // As JSON strings: "a\\\\b" is a\b. The long names leave no room for the part file's suffix.
  const std::string names[] = {"", "../x", "..", ".", "a/b", "a\\\\b", "C:\\\\x", "C:x", "con", "CON.txt",
                               "lpt1", "x.exe.", "x ", "a\\u0001b", "a\\\"b.exe", "a*.exe", "a?.exe", "<a>.exe",
                               "a|b.exe", std::string(250, 'a') + ".exe", Repeated("演", 80) + ".exe"};
  for (const std::string& name : names) {
    EXPECT_FALSE(manager_->AddTask(TaskJson(20, name, PackageUrl("good.zip")))) << name;
  }
  EXPECT_FALSE(manager_->AddTask(L"{\"softid\":20,\"downurl\":\"" + Utf8ToWide(PackageUrl("good.zip")) + L"\"}"));
  EXPECT_FALSE(manager_->AddTask(TaskJson(20, "good.zip", "")));
  EXPECT_FALSE(manager_->AddTask(L"{\"softid\":20,\"filename\":"));
  EXPECT_FALSE(manager_->AddTask(L""));
  EXPECT_TRUE(manager_->CopyDownloadingList().empty());
  EXPECT_TRUE(HeardSoFar().empty());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(PackageHost("")).parent_path() / "x"));
}

TEST_F(DownloadTest, PartFilesOfEarlierRunsGoWhenATaskOfTheirNameStartsOrIsRemoved) {
  // Another run's tag, and names that are no part file of "pack.zip".
  const std::vector<std::string> stale = {"pack.zip.0badc0de-7.part", "pack.zip.12345678-1.part"};
  const std::vector<std::string> kept = {"other.zip.0badc0de-7.part", "pack.zip", "pack.zip.0badc0de-x.part",
                                         "pack.zip.7.part", "pack.zip.more.0badc0de-7.part"};
  const auto leave = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) vztest::WriteBytes(PackageHost(name), "left over");
  };
  leave(stale);
  leave(kept);
  // The task waits in its size query; starting, it has removed what its name's earlier runs left.
  ASSERT_TRUE(manager_->AddTask(TaskJson(81, "pack.zip", TlsUrl("/test/stall"))));
  ASSERT_TRUE(RunUntil([&] { return !StatesOf(81).empty(); }));
  EXPECT_EQ(FolderEntries(), kept);
  leave(stale);
  manager_->RemoveTask(81);
  std::vector<std::string> afterRemove = kept;
  std::erase(afterRemove, "pack.zip");  // the package of the removed task goes with it
  EXPECT_EQ(FolderEntries(), afterRemove);

  // A task of the same name that is still writing keeps its part file: it completes while another starts.
  ASSERT_TRUE(manager_->AddTask(
      TaskJson(82, "pack.zip", TlsUrl("/test/slow?n=40000&chunk=10000&delay_ms=300"))));
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& name : FolderEntries()) {
      if (name.starts_with("pack.zip.") && name.ends_with("-2.part")) return true;
    }
    return false;
  }));
  ASSERT_TRUE(manager_->AddTask(TaskJson(83, "pack.zip", TlsUrl("/test/stall"))));
  ASSERT_TRUE(RunUntil([&] { return !StatesOf(82).empty() && StatesOf(82).back().first != 1; }));
  ASSERT_TRUE(RunUntil([&] { return StatesOf(82).back().first != 2; }));
  EXPECT_EQ(WithoutRises(StatesOf(82)), (States{{1, 0}, {2, 0}, {0, 0}}));
  manager_->RemoveTask(83);
}

// A stand-in installer: records its arguments, then does what the case asks.
std::string InstallerScript(const std::string& marker, const std::string& body) {
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n" + body + "\n";
}

// Whatever the page calls it, a download that is no Windows program never runs: not as a script, not through the
// shell. The download is complete and stays; the task ends as not installed, without asking the registry, which
// holds the key from before.
TEST_F(DownloadTest, AnInstallerThatIsNoWindowsProgramNeverRunsAndTheTaskEndsNotInstalled) {
  namespace reg = platform::registry;
  struct Case {
    const char* what;
    int softId;
    std::string package;  // empty: a script that leaves a mark when it runs
  };
  const Case cases[] = {
      {"a script", 201, ""},
      {"a cut-off Windows program", 202, "MZ but nothing else"},
  };
  for (const Case& c : cases) {
    const std::wstring key = L"Software\\VzDemo" + std::to_wstring(c.softId);
    reg::HKEY created{};
    ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, key, 0, reg::KEY_ALL_ACCESS, &created, nullptr), 0u);
    reg::RegCloseKey(created);
    const std::string marker = program_->root().Host("ran-" + std::to_string(c.softId));
    const std::string name = "setup" + std::to_string(c.softId) + ".EXE";
    ServePackage(name, c.package.empty() ? InstallerScript(marker, "exit 0") : c.package);
    const std::string extra = R"(,"param":"/S","reg":["HKEY_LOCAL_MACHINE\\Software\\VzDemo)" + std::to_string(c.softId) + "\"]";
    ASSERT_TRUE(manager_->AddTask(TaskJson(c.softId, name, PackageUrl(name), extra))) << c.what;
    ASSERT_TRUE(RunUntilEnded(c.softId)) << c.what;
    EXPECT_EQ(WithoutRises(StatesOf(c.softId)), (States{{1, 0}, {2, 0}, {0, 0}})) << c.what;
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.what;
    EXPECT_TRUE(vztest::Exists(PackageHost(name))) << c.what;
    // ERROR_BAD_EXE_FORMAT, and no install outcome after it.
    const std::vector<std::string> expected = Sorted({Report(c.softId, 0, 0, ""), Report(c.softId, 1, 0, "download_success"),
                                                      Report(c.softId, 0, 2, "193")});
    ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() >= expected.size(); })) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a report that should not come
    EXPECT_EQ(ReportDetails(), expected) << c.what;
    devportal::ClearClientServiceCalls();
  }
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());
}

TEST_F(DownloadTest, AnInstallerPackageIsOpenedThroughTheShell) {
  namespace reg = platform::registry;
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_CURRENT_USER, L"Software\\Tool31", 0, reg::KEY_ALL_ACCESS, &key, nullptr), 0u);
  reg::RegCloseKey(key);
  ServePackage("tool.msi", "not really an msi");
  ASSERT_TRUE(manager_->AddTask(TaskJson(31, "tool.msi", PackageUrl("tool.msi"), R"(,"reg":["HKEY_CURRENT_USER\\Software\\Tool31"])")));
  ASSERT_TRUE(RunUntilEnded(31));
  EXPECT_EQ(WithoutRises(StatesOf(31)), (States{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", folder_ + L"tool.msi", L""}}));
}

TEST_F(DownloadTest, AtMostFiveRunAndTheRestStartInTheOrderTheyCameIn) {
  // The first transfer takes about half a second and the next four about two, so all five still run when the last
  // two are accepted, and the two queued ones get their slots well apart: each task announces its own start from its
  // own thread, and two slots freed together would let those announcements cross.
  const std::string quick = TlsUrl("/test/slow?n=40000&chunk=10000&delay_ms=120");
  const std::string slow = TlsUrl("/test/slow?n=40000&chunk=10000&delay_ms=500");
  for (int softId = 41; softId <= 47; ++softId) {
    ASSERT_TRUE(manager_->AddTask(TaskJson(softId, "pack" + std::to_string(softId) + ".zip", softId == 41 ? quick : slow)));
  }
  for (int softId = 41; softId <= 47; ++softId) ASSERT_TRUE(RunUntilEnded(softId)) << softId;
  std::vector<int> startOrder;
  std::set<int> active;
  std::size_t mostActive = 0;
  for (const Heard& heard : HeardSoFar()) {
    if (heard.message != WM_ZEDAROV_DOWNLOAD_PROGRESS) continue;
    if (heard.state == 1 && heard.progress == 0) {
      startOrder.push_back(heard.softId);
      active.insert(heard.softId);
      mostActive = std::max(mostActive, active.size());
    } else if (heard.state == 0) {
      active.erase(heard.softId);
    }
  }
  EXPECT_EQ(mostActive, 5u);
  ASSERT_EQ(startOrder.size(), 7u);
  EXPECT_EQ(std::vector<int>(startOrder.begin() + 5, startOrder.end()), (std::vector<int>{46, 47}));
  // The count includes the queued ones: seven right after the last was accepted.
  std::size_t mostCounted = 0;
  for (const Heard& heard : HeardSoFar()) {
    if (heard.message == WM_ZEDAROV_DOWNLOAD_COUNT) mostCounted = std::max<std::size_t>(mostCounted, heard.wParam);
  }
  EXPECT_EQ(mostCounted, 7u);
}

TEST_F(DownloadTest, ACancelledOrReplacedTaskFallsSilent) {
  // Cancelled during its size query: the server never answers.
  ASSERT_TRUE(manager_->AddTask(TaskJson(51, "stalled.zip", TlsUrl("/test/stall"))));
  ASSERT_TRUE(RunUntil([&] { return !StatesOf(51).empty(); }));
  EXPECT_FALSE(manager_->AddTask(TaskJson(51, "other.zip", PackageUrl("other.zip"))));
  manager_->RemoveTask(51);
  // The same soft id again, now with a package that arrives: only the new task is heard from.
  ServePackage("other.zip", "zip bytes");
  ASSERT_TRUE(manager_->AddTask(TaskJson(51, "other.zip", PackageUrl("other.zip"))));
  ASSERT_TRUE(RunUntilEnded(51));
  EXPECT_EQ(WithoutRises(StatesOf(51)), (States{{1, 0}, {1, 0}, {2, 0}, {0, 0}}));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"other.zip"});
  ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() >= 3; }));
  for (const std::string& detail : ReportDetails()) {
    EXPECT_EQ(detail.find("\"downStatus\":2"), std::string::npos) << detail;
  }
}

// A cancel that comes after the last byte and before the package takes its name: the package never appears, and
// the task reports and posts nothing more.
TEST_F(DownloadTest, ACancelRightBeforeThePublishLeavesNoPackage) {
  ServePackage("raced.zip", devportal::TestPattern(0, 5000));
  std::atomic<bool> cancelled = false;
  manager_->SetBeforePublishForTesting([&] {
    cancelled = true;
    manager_->RemoveTask(55);
  });
  ASSERT_TRUE(manager_->AddTask(TaskJson(55, "raced.zip", PackageUrl("raced.zip"))));
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle(); }));
  manager_->SetBeforePublishForTesting(nullptr);
  ASSERT_TRUE(cancelled);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a message that should not come
  loop_.RunUntilIdle();
  for (const auto& [state, progress] : StatesOf(55)) EXPECT_EQ(state, 1) << progress;
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
  EXPECT_TRUE(manager_->CopyDownloadingList().empty());
  EXPECT_TRUE(manager_->CopyCompletedList().empty());
  ASSERT_TRUE(RunUntil([&] { return !ReportDetails().empty(); }));
  EXPECT_EQ(ReportDetails(), std::vector<std::string>{Report(55, 0, 0, "")});
}

TEST_F(DownloadTest, OnlyAPackageOfExactlyTheAnnouncedSizeIsReused) {
  const std::string served = devportal::TestPattern(0, 5000);
  ServePackage("kept.zip", served);
  struct Case {
    const char* what;
    std::string existing;
    std::string after;
    bool fetched;
  };
  const Case cases[] = {
      {"same size", std::string(5000, 'L'), std::string(5000, 'L'), false},
      {"larger", std::string(5001, 'L'), served, true},
      {"smaller, as an interrupted download leaves it", std::string(2000, 'L'), served, true},
  };
  int softId = 60;
  for (const Case& c : cases) {
    ++softId;
    vztest::WriteBytes(PackageHost("kept.zip"), c.existing);
    ASSERT_TRUE(manager_->AddTask(TaskJson(softId, "kept.zip", PackageUrl("kept.zip"))));
    ASSERT_TRUE(RunUntilEnded(softId)) << c.what;
    EXPECT_EQ(WithoutRises(StatesOf(softId)), (States{{1, 0}, {2, 0}, {0, 0}})) << c.what;
    EXPECT_EQ(vztest::ReadBytes(PackageHost("kept.zip")), c.after) << c.what;
    const std::size_t reports = c.fetched ? 2 : 1;
    ASSERT_TRUE(RunUntil([&] { return ReportDetails().size() >= reports; })) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a report that should not come
    EXPECT_EQ(ReportDetails().size(), reports) << c.what;
    devportal::ClearClientServiceCalls();
  }
}

}  // namespace
}  // namespace downloads_test
