// End to end under Wine, in one prefix of the test's own: real installers put the demo programs in, the list finds
// them, each is removed by its own uninstaller (or fails to be, when its uninstall string names a missing file), the
// leftovers of the one that leaves them are found and cleaned by the demo rule library, and afterwards the prefix
// is as it was before, but for the one trace the rules do not cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/process/wine_hive_sync.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "platform/shellfolders/prefix_layout.h"
#include "software/uninstall_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_test {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kLeftoverSettingsKey[] = L"Software\\VzLeftoverDemo";
constexpr wchar_t kLeftoverName[] = L"残留演示 VzLeftoverDemo";
constexpr wchar_t kPackageCode[] = L"{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}";
constexpr std::uint32_t kLongEnough = 300000;

// A demo program as its installer registers it.
struct DemoProgram {
  const char* installer;         // host path of the built installer; empty when its tool is missing
  std::wstring subKey;           // under the 64-bit Uninstall key
  std::wstring displayName;
  std::wstring displayVersion;
  std::string programFile;       // a file it installs, relative to the prefix
  bool uninstalls;               // its uninstaller works
};

std::vector<DemoProgram> DemoPrograms() {
  return {
      {VZ_DEMO_TOOL_SETUP, L"VzDemoTool", L"演示工具 VzDemoTool", L"1.2.3",
       "drive_c/Program Files/VzDemoTool/readme.txt", true},
      {VZ_LEFTOVER_DEMO_SETUP, L"VzLeftoverDemo", kLeftoverName, L"0.9.1",
       "drive_c/Program Files/VzLeftoverDemo/readme.txt", true},
      {VZ_BROKEN_UNINSTALL_SETUP, L"VzBrokenUninstall", L"损坏卸载 VzBrokenUninstall", L"3.0",
       "drive_c/Program Files/VzBrokenUninstall/readme.txt", false},
      {VZ_DEMO_PACKAGE, kPackageCode, L"VzDemoPackage", L"2.0.1", "drive_c/Program Files/VzDemoPackage/readme.txt",
       true},
  };
}

std::string WhyNot() {
  if (const std::optional<std::string> reason = vztest::WineUnavailable()) return *reason;
  for (const DemoProgram& program : DemoPrograms()) {
    if (program.installer[0] == '\0') return "a tool that builds the demo installers is not installed";
  }
  return {};
}

bool IsPackage(const DemoProgram& program) { return program.subKey == kPackageCode; }

std::wstring InstallCommand(const DemoProgram& program) {
  const std::wstring file = platform::fs::FromHostPath(program.installer);
  if (IsPackage(program)) return platform::BuildCommandLine(L"msiexec", {L"/i", file, L"/qn"});
  return platform::BuildCommandLine(file, {L"/S"});
}

bool RunInstaller(const std::wstring& commandLine) {
  platform::ProcessOptions options;
  options.group = platform::ChildGroup::kOwn;
  platform::Process process = platform::Process::Start(commandLine, options);
  return process && process.WaitWithGroup(kLongEnough) == platform::WaitResult::kSignaled && process.ExitCode() == 0;
}

std::optional<std::wstring> ReadString(reg::HKEY root, const std::wstring& keyPath, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(root, keyPath, name);
}

bool IsRegistered(const DemoProgram& program) {
  return ReadString(reg::HKEY_LOCAL_MACHINE, kUninstallKey + program.subKey, L"DisplayName").has_value();
}

// The silent command in place of the interactive one: a test has no user to click through an uninstaller's pages.
void MakeUninstallQuiet(const DemoProgram& program) {
  const std::wstring keyPath = kUninstallKey + program.subKey;
  std::wstring quiet = std::wstring(L"MsiExec.exe /X") + kPackageCode + L" /qn";
  if (!IsPackage(program)) {
    const std::optional<std::wstring> written = ReadString(reg::HKEY_LOCAL_MACHINE, keyPath, L"QuietUninstallString");
    ASSERT_TRUE(written.has_value());
    quiet = *written;
  }
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, keyPath, 0, reg::KEY_ALL_ACCESS | reg::KEY_WOW64_64KEY, &key),
            0u);
  const std::string bytes = reg::RegStringToBytes(quiet);
  EXPECT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_EXPAND_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);
}

// What the prefix holds: every name under drive_c with the size of each file, and every key under HKLM\Software
// and HKCU\Software as the hive files spell it.
struct PrefixSnapshot {
  std::set<std::string> files;
  std::set<std::string> keys;
};

// Left out, because Wine changes them whatever the programs do: the temporary folders (every Windows program may
// leave its scratch files there, and an NSIS uninstaller leaves the copy of itself it ran from).
bool IsWineChurn(const std::string& relative) {
  if (relative == "windows/temp" || relative.starts_with("windows/temp/")) return true;
  // users/<name>/Temp
  if (relative.starts_with("users/")) {
    const std::size_t user = relative.find('/', 6);
    if (user != std::string::npos) {
      const std::string rest = relative.substr(user + 1);
      if (rest == "Temp" || rest.starts_with("Temp/")) return true;
    }
  }
  return false;
}

// Windows Installer's package cache: msiexec makes the folder for its first package and keeps it, empty, once the
// last package is gone (as Windows does). The folder alone is passed over; a package left in it still counts.
bool IsInstallerCacheFolder(const std::string& relative) { return relative == "windows/Installer"; }

std::set<std::string> DriveCNames(const std::string& prefixHost) {
  std::set<std::string> names;
  const fs::path driveC = fs::path(prefixHost) / "drive_c";
  for (auto it = fs::recursive_directory_iterator(driveC); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(driveC).string();
    if (IsWineChurn(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      names.insert(relative + " -> " + fs::read_symlink(it->path()).string());
    } else if (fs::is_directory(status)) {
      if (!IsInstallerCacheFolder(relative)) names.insert(relative + "/");
    } else {
      names.insert(relative + " " + std::to_string(fs::file_size(it->path())));
    }
  }
  return names;
}

// Keys that Wine's own programs change whatever the demo programs do: the list of network cards, which Wine deletes
// and writes again from the host's adapters as its services start; the settings of Wine's debugger, which it
// writes when it starts for any process of the prefix that crashed (seen now and then on a loaded machine, with
// every other check here passing); and the tables of Windows Installer, which msiexec makes for its first package
// and keeps, empty, once the last package is gone (as Windows does). Only the tables themselves are passed over: a
// package's key left inside one of them still counts.
bool IsWineOwnKey(const std::string& key) {
  static const std::string kNetworkCards = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
  static const std::string kDebugger = "HKCU\\Software\\Wine\\WineDbg";
  static const std::set<std::string> kInstallerTables = {
      "HKLM\\Software\\Classes\\Installer",
      "HKLM\\Software\\Classes\\Installer\\Features",
      "HKLM\\Software\\Classes\\Installer\\Products",
      "HKLM\\Software\\Classes\\Installer\\UpgradeCodes",
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes",
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData",
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18",
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components",
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products",
  };
  for (const std::string& churning : {kNetworkCards, kDebugger}) {
    if (key == churning || key.starts_with(churning + "\\")) return true;
  }
  return kInstallerTables.count(key) != 0;
}

// The keys of a hive file under Software, with single backslashes. Wine writes a line only for a key that has
// values or no subkeys, so the keys above each line are counted too.
std::set<std::string> SoftwareKeys(const std::string& hiveHost, const std::string& rootName) {
  std::set<std::string> keys;
  std::ifstream in(hiveHost);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("[Software\\\\")) continue;
    const std::size_t close = line.rfind(']');
    if (close == std::string::npos) continue;
    std::string key = rootName + "\\" + line.substr(1, close - 1);
    for (std::size_t at = key.find("\\\\"); at != std::string::npos; at = key.find("\\\\", at + 1)) key.erase(at, 1);
    for (std::size_t cut = key.find('\\', rootName.size() + 1); cut != std::string::npos;
         cut = key.find('\\', cut + 1)) {
      keys.insert(key.substr(0, cut));
    }
    keys.insert(key);
  }
  std::erase_if(keys, IsWineOwnKey);
  return keys;
}

PrefixSnapshot TakeSnapshot(const vztest::TestWinePrefix& prefix) {
  // The hive files hold what the programs wrote only once the prefix's wine server has saved and ended.
  platform::SyncWineHivesForReading(prefix.Host());
  PrefixSnapshot snapshot;
  snapshot.files = DriveCNames(prefix.Host());
  snapshot.keys = SoftwareKeys(prefix.Host("system.reg"), "HKLM");
  for (const std::string& key : SoftwareKeys(prefix.Host("user.reg"), "HKCU")) snapshot.keys.insert(key);
  return snapshot;
}

std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.end()));
  return rest;
}

class UninstallLeftoversUnderWineTest : public UninstallTest {
 protected:
  // Lets the list be scanned afresh, as the rescan button does.
  bool Rescan() {
    const std::int32_t passes = manager_->PassCount();
    if (passes == 0) {
      manager_->Start(window_);
    } else {
      manager_->Restart();
    }
    return RunUntil([&] { return manager_->PassCount() > passes; }, 300);
  }

  // Acts on the row the list shows under that name now; the result's lParam, or -1 when none came.
  LPARAM ActOnRow(const std::wstring& displayName) {
    const std::size_t before = Results().size();
    if (UninstallByName(displayName) < 0) return -1;
    if (!RunUntil([&] { return Results().size() > before; }, 600)) return -1;
    return Results().back().second;
  }

  std::optional<UninstallEntry> Listed(const std::wstring& displayName) {
    for (UninstallEntry& entry : manager_->CopyEntries()) {
      if (entry.displayName == displayName) return entry;
    }
    return std::nullopt;
  }
  // Listed as an installed program (a leftover entry may carry the same name).
  bool ListedAsProgram(const std::wstring& displayName) {
    const std::vector<UninstallEntry> entries = manager_->CopyEntries();
    return std::any_of(entries.begin(), entries.end(), [&](const UninstallEntry& entry) {
      return !entry.isResidual && entry.displayName == displayName;
    });
  }
};

TEST_F(UninstallLeftoversUnderWineTest, DemoProgramsAreRemovedAndOnlyTheLeftoversOfTheirRulesAreCleaned) {
  if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  vztest::WriteBytes(program_->ProgramHost("data/trashclean/trashcfg.dat"), *vztest::ReadBytes(VZ_DEMO_TRASHCFG));
  const std::vector<DemoProgram> programs = DemoPrograms();
  const DemoProgram& leftoverDemo = programs[1];
  const DemoProgram& brokenUninstall = programs[2];
  const PrefixSnapshot before = TakeSnapshot(prefix);

  for (const DemoProgram& program : programs) {
    ASSERT_TRUE(RunInstaller(InstallCommand(program))) << program.installer;
    ASSERT_TRUE(IsRegistered(program));
    ASSERT_TRUE(vztest::Exists(prefix.Host(program.programFile))) << program.programFile;
    if (program.uninstalls) MakeUninstallQuiet(program);
  }
  const std::optional<std::string> settings =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo");
  ASSERT_TRUE(settings.has_value());
  const std::set<std::string> settingsFiles = {*settings + "/settings.ini", *settings + "/cache/index.dat",
                                               *settings + "/cache/first-run.log"};
  for (const std::string& file : settingsFiles) ASSERT_TRUE(vztest::Exists(file)) << file;

  // Listed with what their keys say; an installed program's settings are not leftovers.
  ASSERT_TRUE(Rescan());
  for (const DemoProgram& program : programs) {
    const std::optional<UninstallEntry> entry = Listed(program.displayName);
    ASSERT_TRUE(entry.has_value()) << program.programFile;
    EXPECT_FALSE(entry->isResidual);
    EXPECT_EQ(entry->displayVersion, program.displayVersion);
  }
  EXPECT_EQ(manager_->ResidualCount(), 0);

  // Each by its own uninstaller; the one whose uninstaller is missing fails, stays, and takes nothing with it.
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const DemoProgram& program = programs[i];
    SCOPED_TRACE(program.programFile);
    ASSERT_TRUE(Rescan());
    EXPECT_EQ(ActOnRow(program.displayName), program.uninstalls ? 1 : 0);
    EXPECT_EQ(IsRegistered(program), !program.uninstalls);
    EXPECT_EQ(vztest::Exists(prefix.Host(program.programFile)), !program.uninstalls);
    EXPECT_EQ(ListedAsProgram(program.displayName), !program.uninstalls);
    for (std::size_t later = i + 1; later < programs.size(); ++later) {
      EXPECT_TRUE(IsRegistered(programs[later])) << programs[later].programFile;
      EXPECT_TRUE(vztest::Exists(prefix.Host(programs[later].programFile))) << programs[later].programFile;
    }
  }
  ASSERT_TRUE(RunUntilReports(programs.size()));
  std::vector<std::string> expectedReports;
  for (const DemoProgram& program : programs) {
    expectedReports.push_back(MakeUninstallReportJson(program.displayName, program.uninstalls ? 1 : 2,
                                                      program.uninstalls ? L"uninstall_success" : L"uninstall_error"));
  }
  std::sort(expectedReports.begin(), expectedReports.end());
  EXPECT_EQ(ReportDetails(), expectedReports);

  // What the leftover demo's uninstaller left: its settings and its settings key without the install folder.
  for (const std::string& file : settingsFiles) EXPECT_TRUE(vztest::Exists(file)) << file;
  EXPECT_EQ(ReadString(reg::HKEY_CURRENT_USER, kLeftoverSettingsKey, L"Language"), L"zh-CN");
  EXPECT_FALSE(ReadString(reg::HKEY_CURRENT_USER, kLeftoverSettingsKey, L"InstallDir").has_value());
  // The list the last uninstall left holds them already, and a rescan finds them again.
  ASSERT_TRUE(Listed(kLeftoverName).has_value());
  EXPECT_TRUE(Listed(kLeftoverName)->isResidual);
  EXPECT_EQ(manager_->ResidualCount(), 1);

  ASSERT_TRUE(Rescan());
  EXPECT_EQ(manager_->ResidualCount(), 1);
  const std::optional<UninstallEntry> leftovers = Listed(kLeftoverName);
  ASSERT_TRUE(leftovers.has_value());
  ASSERT_TRUE(leftovers->isResidual);
  std::set<std::string> offered;
  for (const ResidualPathGroup& group : leftovers->pathGroups) {
    for (const std::wstring& path : group.paths) {
      const std::optional<std::string> host = platform::fs::ToHostPath(path);
      ASSERT_TRUE(host.has_value());
      offered.insert(fs::path(*host).lexically_normal().string());
    }
  }
  std::set<std::string> expectedOffer = settingsFiles;
  expectedOffer.insert(*settings);
  EXPECT_EQ(offered, expectedOffer);

  // Reinstalled after the scan: the row is stale, the program is back, and its settings are its own again: the
  // cleaner's fresh look before deleting finds it installed and deletes nothing, so the clean did not happen and the
  // row stays, with all it showed.
  ASSERT_TRUE(RunInstaller(InstallCommand(leftoverDemo)));
  EXPECT_EQ(ActOnRow(kLeftoverName), 0);
  for (const std::string& file : settingsFiles) EXPECT_TRUE(vztest::Exists(file)) << file;
  ASSERT_TRUE(Listed(kLeftoverName).has_value());
  EXPECT_EQ(Listed(kLeftoverName)->pathGroups, leftovers->pathGroups);
  MakeUninstallQuiet(leftoverDemo);
  ASSERT_TRUE(Rescan());
  ASSERT_EQ(ActOnRow(kLeftoverName), 1);

  // Removed again: now its leftovers go, and nothing else.
  ASSERT_TRUE(Rescan());
  ASSERT_TRUE(Listed(kLeftoverName).has_value());
  ASSERT_TRUE(Listed(kLeftoverName)->isResidual);
  EXPECT_EQ(ActOnRow(kLeftoverName), 1);
  EXPECT_FALSE(vztest::Exists(*settings));
  EXPECT_EQ(manager_->ResidualCount(), 0);

  // The prefix as before, but for the broken program (its uninstaller could not run) and the settings key, which no
  // file rule covers.
  const PrefixSnapshot after = TakeSnapshot(prefix);
  const std::string brokenFile = brokenUninstall.programFile;
  const std::set<std::string> brokenFiles = {
      "Program Files/VzBrokenUninstall/",
      brokenFile.substr(std::string("drive_c/").size()) + " " + std::to_string(fs::file_size(prefix.Host(brokenFile)))};
  EXPECT_EQ(Minus(after.files, before.files), brokenFiles);
  EXPECT_EQ(Minus(before.files, after.files), std::set<std::string>{});
  const std::set<std::string> remainingKeys = {
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzBrokenUninstall",
      "HKCU\\Software\\VzLeftoverDemo"};
  EXPECT_EQ(Minus(after.keys, before.keys), remainingKeys);
  EXPECT_EQ(Minus(before.keys, after.keys), std::set<std::string>{});
}

}  // namespace
}  // namespace uninstall_test
