// The uninstall list's passes and the uninstall and cleaning tasks: real hive files, plain scripts standing in for
// uninstallers where an uninstaller must never run (uninstallers that run are Windows programs, tested under Wine
// in uninstall_wine_test.cpp), a real background thread and a kit window standing for the main window.
#include "software/uninstall_zedarov.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/product_settings.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "platform/fs/path_map.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"
#include "software/uninstall_test_fixture.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"

namespace uninstall_test {
namespace {

namespace reg = platform::registry;

constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

bool KeyExists(const std::wstring& subKey) {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, kUninstallKey + subKey, 0, reg::KEY_READ, &key) != 0) return false;
  reg::RegCloseKey(key);
  return true;
}

class UninstallManagerTest : public UninstallTest {
 protected:
  // A script at C:\App\<key>\un.exe; `body` runs after a line that defines $REMOVE_KEY, the command that deletes
  // the program's own Uninstall key as its uninstaller would.
  std::wstring WriteUninstaller(const std::wstring& key, const std::string& body) {
    const std::string host = program_->DriveCHost("App/" + Utf8(key) + "/un.exe");
    const std::string removeKey = "VZ_WINDOWS_ROOT='" + program_->WindowsRootHost() + "' '" + VZ_REGTOOL +
                                  "' delete 'HKLM\\" + Utf8(kUninstallKey) + Utf8(key) + "' /f /reg:32 >/dev/null";
    vztest::WriteBytes(host, "#!/bin/sh\nREMOVE_KEY=\"" + removeKey + "\"\n" + body + "\n");
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
    return L"C:\\App\\" + key + L"\\un.exe";
  }
  void WriteListed(const std::wstring& key, const std::wstring& uninstallString) {
    WriteProgram(reg::HKEY_LOCAL_MACHINE, key, {Text(L"DisplayName", key), Text(L"UninstallString", uninstallString)});
  }
  // Acts on the program and runs until its result arrives; the result's lParam, or -1 when none came.
  LPARAM UninstallAndWait(const std::wstring& name) {
    const std::size_t before = Results().size();
    if (UninstallByName(name) < 0) return -1;
    if (!RunUntil([&] { return Results().size() > before; }, 120)) return -1;
    return Results().back().second;
  }
};

TEST_F(UninstallManagerTest, PassWithNothingFoundSendsOnlyTheScanEnd) {
  manager_->SetResidualFunctions({});
  ASSERT_TRUE(StartAndScan());
  EXPECT_TRUE(HeardOf(WM_ZEDAROV_UNINSTALL_ENTRY).empty());
  EXPECT_EQ(HeardOf(WM_ZEDAROV_UNINSTALL_SCAN_DONE).size(), 1u);
  EXPECT_TRUE(manager_->CopyEntries().empty());
  EXPECT_EQ(manager_->ResidualCount(), 0);
}

TEST_F(UninstallManagerTest, PassSendsEveryEntryInListOrderLeftoversLastThenTheScanEnd) {
  for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma"}) WriteListed(name, L"C:\\u.exe");
  manager_->SetResidualFunctions({[](std::vector<UninstallEntry>& entries, const platform::Event*) {
                                    for (const wchar_t* name : {L"Old One", L"Old Two"}) {
                                      UninstallEntry entry;
                                      entry.displayName = name;
                                      entry.isResidual = true;
                                      entries.push_back(entry);
                                    }
                                    return 2;
                                  },
                                  nullptr});
  ASSERT_TRUE(StartAndScan());
  const std::vector<Heard> heard = HeardSoFar();
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard.back().message, WM_ZEDAROV_UNINSTALL_SCAN_DONE);
  const std::vector<UninstallEntry> list = manager_->CopyEntries();
  ASSERT_EQ(list.size(), 5u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(heard[i].message, WM_ZEDAROV_UNINSTALL_ENTRY);
    EXPECT_EQ(heard[i].entry.index, static_cast<std::int32_t>(i));
    EXPECT_EQ(heard[i].entry.displayName, list[i].displayName);
    EXPECT_EQ(list[i].index, static_cast<std::int32_t>(i));
    EXPECT_EQ(list[i].isResidual, i >= 3);
  }
  EXPECT_EQ(manager_->ResidualCount(), 2);
}

// The worker blocks in its first send to this thread, which is not serving messages yet; the rescan serves it while
// it waits, the old pass stops between entries and never replaces the list, and the new pass gives the one scan end.
TEST_F(UninstallManagerTest, RescanWhileTheWorkerWaitsOnThisThreadThrowsTheOldPassAway) {
  std::atomic<int> scans{0};
  manager_->SetResidualFunctions({[&](std::vector<UninstallEntry>&, const platform::Event*) {
                                    ++scans;
                                    return 0;
                                  },
                                  nullptr});
  for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma"}) WriteListed(name, L"C:\\u.exe");
  manager_->Start(window_);
  ASSERT_TRUE(vztest::Eventually([&] { return scans.load() == 1; }));
  // The worker goes on to its first send right after the leftover scan, and waits there for this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  manager_->Restart();
  // The old pass delivered the one entry it was sending; the new pass delivers all three and the scan end.
  ASSERT_TRUE(RunUntil([&] {
    return HeardOf(WM_ZEDAROV_UNINSTALL_ENTRY).size() >= 4 && !HeardOf(WM_ZEDAROV_UNINSTALL_SCAN_DONE).empty();
  }));
  ASSERT_TRUE(manager_->StopWorker(std::chrono::seconds(30)));
  EXPECT_EQ(manager_->PassCount(), 1);
  EXPECT_EQ(HeardOf(WM_ZEDAROV_UNINSTALL_SCAN_DONE).size(), 1u);
  EXPECT_EQ(HeardOf(WM_ZEDAROV_UNINSTALL_ENTRY).size(), 4u);
  EXPECT_EQ(manager_->CopyEntries().size(), 3u);
}

// An uninstall command runs only a Windows program: one that names a script or another host program starts
// nothing, whatever its name and rights, and the registry decides at once (the program is still listed).
TEST_F(UninstallManagerTest, AnUninstallerThatIsNoWindowsProgramNeverRuns) {
  manager_->SetResidualFunctions({});
  const std::string marker = program_->root().Host("ran.txt");
  WriteListed(L"Script", L"\"" + WriteUninstaller(L"Script", "echo ran > '" + marker + "'\neval \"$REMOVE_KEY\"") +
                             L"\" /quiet");
  const std::string host = program_->DriveCHost("App/Host Program/un.exe");
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file("/bin/true", host);
  WriteListed(L"Host Program", L"\"C:\\App\\Host Program\\un.exe\"");
  ASSERT_TRUE(StartAndScan());
  for (const wchar_t* name : {L"Script", L"Host Program"}) {
    EXPECT_EQ(UninstallAndWait(name), 0) << Utf8(name);
    EXPECT_TRUE(KeyExists(name)) << Utf8(name);
  }
  EXPECT_FALSE(vztest::Exists(marker)) << "the script ran";
  ASSERT_TRUE(RunUntilReports(2));
  EXPECT_EQ(ReportDetails(), (std::vector<std::string>{MakeUninstallReportJson(L"Host Program", 2, L"uninstall_error"),
                                                       MakeUninstallReportJson(L"Script", 2, L"uninstall_error")}));
}

TEST_F(UninstallManagerTest, ActingOnARowWhoseEntryMovedStartsNothing) {
  manager_->SetResidualFunctions({});
  const std::string marker = program_->root().Host("ran.txt");
  for (const wchar_t* name : {L"First", L"Second"}) {
    WriteListed(name, L"\"" + WriteUninstaller(name, "echo " + Utf8(name) + " >> '" + marker + "'") + L"\"");
  }
  ASSERT_TRUE(StartAndScan());
  const std::vector<UninstallEntry> before = manager_->CopyEntries();
  ASSERT_EQ(before.size(), 2u);

  // A rescan finds a new program: the list is sorted anew under the rows.
  WriteListed(L"Newcomer", L"\"" + WriteUninstaller(L"Newcomer", "echo Newcomer >> '" + marker + "'") + L"\"");
  uninstall_test::SetKeyTime(program_->WindowsRootHost() + "/system.reg", "Uninstall\\\\Newcomer",
                             std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count() + 3600);
  const std::int32_t passes = manager_->PassCount();
  manager_->Restart();
  ASSERT_TRUE(RunUntil([&] { return manager_->PassCount() > passes; }));
  ASSERT_EQ(manager_->CopyEntries().front().displayName, L"Newcomer");

  struct Case {
    int index;
    UninstallEntryIdentity identity;
  };
  const std::vector<Case> cases = {
      {0, IdentityOf(before[0])},  // the row of before[0]: the list holds the newcomer there now
      {1, IdentityOf(before[1])},
      {5, IdentityOf(before[0])},
      {-1, IdentityOf(before[0])},
      {0, {L"Newcomer", before[0].keyPath, false}},
      {0, {L"Newcomer", manager_->CopyEntries().front().keyPath, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(manager_->Uninstall(c.index, c.identity), 0) << c.index;
  // A round trip through the background thread: anything posted would have run by now.
  bool drained = false;
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [&] { drained = true; });
  ASSERT_TRUE(RunUntil([&] { return drained; }));
  EXPECT_FALSE(vztest::Exists(marker));
  EXPECT_TRUE(Results().empty());
}

// A clean succeeds when nothing of what the row showed is left; otherwise the row stays, showing what is left.
TEST_F(UninstallManagerTest, CleaningSucceedsOnlyWhenNothingTheRowShowedIsLeft) {
  const std::string gone = program_->root().Host("leftovers/Gone Tool");
  const std::string stuck = program_->root().Host("leftovers/Stuck Tool");
  vztest::WriteBytes(gone + "/a.log", "x");
  vztest::WriteBytes(stuck + "/a.log", "x");
  WriteListed(L"Gone Tool", L"C:\\u.exe");  // an ordinary entry of the same name goes with the leftover entry
  WriteListed(L"Kept", L"C:\\u.exe");
  std::vector<std::wstring> cleaned;
  ResidualFunctions functions;
  functions.scan = [=](std::vector<UninstallEntry>& entries, const platform::Event*) {
    std::int32_t found = 0;
    for (const std::string& folder : {gone, stuck}) {
      if (!std::filesystem::exists(folder)) continue;
      UninstallEntry entry;
      entry.displayName = platform::text::Utf8ToWide(std::filesystem::path(folder).filename().string());
      entry.isResidual = true;
      entry.pathGroups = {{L"", L"*", {platform::text::Utf8ToWide(folder)}, 1}};
      entries.push_back(entry);
      ++found;
    }
    return found;
  };
  functions.clean = [&](const std::wstring& name, const std::vector<ResidualPathGroup>& groups) {
    cleaned.push_back(name);
    if (name != L"Gone Tool") return std::vector<ResidualPathGroup>{{L"", L"*", groups.at(0).paths, 7}};
    std::filesystem::remove_all(platform::text::WideToUtf8(groups.at(0).paths.at(0)));
    return std::vector<ResidualPathGroup>{};
  };
  manager_->SetResidualFunctions(functions);
  ASSERT_TRUE(StartAndScan());
  ASSERT_EQ(manager_->CopyEntries().size(), 4u);

  EXPECT_EQ(UninstallAndWait(L"Stuck Tool"), 0);
  EXPECT_EQ(manager_->CopyEntries().size(), 4u);
  EXPECT_EQ(manager_->ResidualCount(), 2);
  for (const UninstallEntry& entry : manager_->CopyEntries()) {
    if (entry.displayName == L"Stuck Tool") {
      EXPECT_EQ(entry.sizeBytes, 7u) << "the row shows what is left";
    }
  }

  const std::vector<UninstallEntry> list = manager_->CopyEntries();
  int leftoverIndex = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].isResidual && list[i].displayName == L"Gone Tool") leftoverIndex = static_cast<int>(i);
  }
  ASSERT_GE(leftoverIndex, 0);
  const std::size_t results = Results().size();
  ASSERT_EQ(manager_->Uninstall(leftoverIndex, IdentityOf(list[leftoverIndex])), 1);
  ASSERT_TRUE(RunUntil([&] { return Results().size() > results; }));
  EXPECT_EQ(Results().back(), (std::pair<WPARAM, LPARAM>{static_cast<WPARAM>(leftoverIndex), 1}));
  EXPECT_EQ(manager_->ResidualCount(), 1);
  const std::vector<UninstallEntry> after = manager_->CopyEntries();
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NE(after[i].displayName, L"Gone Tool");
    EXPECT_EQ(after[i].index, static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(cleaned, (std::vector<std::wstring>{L"Stuck Tool", L"Gone Tool"}));
  ASSERT_TRUE(RunUntilReports(2));
  EXPECT_EQ(ReportDetails(), (std::vector<std::string>{MakeUninstallReportJson(L"Gone Tool", 1, L"clean_success"),
                                                       MakeUninstallReportJson(L"Stuck Tool", 2, L"clean_error")}));
}

// The manager's own leftover scan and cleaning: the demo rule library, a program whose uninstaller left its
// settings folder under AppData, its row's icon fetched from the image host over TLS, and the clean started from
// its row.
TEST_F(UninstallManagerTest, LeftoversOfTheRuleLibraryAreListedWithTheirIconsAndCleanedFromTheirRow) {
  vztest::WriteBytes(program_->ProgramHost("data/trashclean/trashcfg.dat"), *vztest::ReadBytes(VZ_DEMO_TRASHCFG));
  const std::string icon = "\x89PNG icon of program 9001";
  vztest::WriteBytes((portal_->root() / "chengchuanguanjia/softicon48/9001.png").string(), icon);
  const std::string portal = portal_->TlsUrl("/");  // "https://127.0.0.1:<port>/"
  foundation::SetProductSettingOverride(foundation::ProductSetting::ImageHost,
                                        platform::text::Utf8ToWide(portal.substr(8, portal.size() - 9)));
  const std::optional<std::string> settings =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo");
  ASSERT_TRUE(settings.has_value());
  vztest::WriteBytes(*settings + "/settings.ini", "[a]\nb=1\n");
  WriteListed(L"Kept", L"C:\\u.exe");
  ASSERT_TRUE(StartAndScan());
  EXPECT_EQ(manager_->ResidualCount(), 1);
  const std::vector<UninstallEntry> list = manager_->CopyEntries();
  ASSERT_EQ(list.size(), 2u);
  ASSERT_TRUE(list[1].isResidual);
  EXPECT_EQ(list[1].displayName, L"残留演示 VzLeftoverDemo");
  EXPECT_EQ(list[1].iconPath, program_->ProgramFolder() + L"data\\softicon\\softicon48\\9001.png");
  EXPECT_TRUE(vztest::Eventually(
      [&] { return vztest::ReadBytes(program_->ProgramHost("data/softicon/softicon48/9001.png")) == icon; }));

  EXPECT_EQ(UninstallAndWait(L"残留演示 VzLeftoverDemo"), 1);
  EXPECT_FALSE(vztest::Exists(*settings));
  EXPECT_EQ(manager_->ResidualCount(), 0);
  ASSERT_EQ(manager_->CopyEntries().size(), 1u);
  EXPECT_EQ(manager_->CopyEntries()[0].displayName, L"Kept");
  ASSERT_TRUE(RunUntilReports(1));
  EXPECT_EQ(ReportDetails(),
            std::vector<std::string>{MakeUninstallReportJson(L"残留演示 VzLeftoverDemo", 1, L"clean_success")});
}

}  // namespace
}  // namespace uninstall_test
