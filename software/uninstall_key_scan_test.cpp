// The registry walk over real hive files in a temporary Windows root.
#include "software/uninstall_key_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/thread/event.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"

namespace software {
namespace {

namespace reg = platform::registry;

// One value to store: its name, registry type and raw bytes, passed to RegSetValueExW unchanged so
// that malformed data can be written.
struct RegValue {
  std::wstring name;
  std::uint32_t type;
  std::string bytes;
};

std::string Sz(const std::wstring& text) { return reg::RegStringToBytes(text); }
// Little-endian, as REG_DWORD stores it: Dword(0x41) is 41 00 00 00, which a text read turns into
// "A" followed by a terminator.
std::string Dword(std::uint32_t n) {
  return {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff), static_cast<char>((n >> 16) & 0xff),
          static_cast<char>(n >> 24)};
}
RegValue Text(const std::wstring& name, const std::wstring& text) { return {name, reg::REG_SZ, Sz(text)}; }
RegValue Number(const std::wstring& name, std::uint32_t n) { return {name, reg::REG_DWORD, Dword(n)}; }

// Creates the key under the Uninstall path in the given view (0 for the process's own) and writes
// each value. An ASSERT failure here returns from this helper only, not from the calling test.
void WriteProgram(reg::HKEY root, const std::wstring& subKey, const std::vector<RegValue>& values,
                  reg::REGSAM view = 0) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(root, std::wstring(kUninstallKeyPath) + L"\\" + subKey, 0,
                                 reg::KEY_ALL_ACCESS | view, &key, nullptr),
            0u);
  for (const RegValue& value : values) {
    ASSERT_EQ(reg::RegSetValueExW(key, value.name, value.type, reinterpret_cast<const std::uint8_t*>(value.bytes.data()),
                                  static_cast<std::uint32_t>(value.bytes.size())),
              0u);
  }
  reg::RegCloseKey(key);
}

// Display names go to UTF-8 so that comparisons and failure output show readable text.
std::vector<std::string> Names(const std::vector<InstalledRegEntry>& entries) {
  std::vector<std::string> names;
  for (const InstalledRegEntry& entry : entries) names.push_back(platform::text::WideToUtf8(entry.displayName));
  return names;
}

// Copies both hive files of the Wine prefix into the temporary Windows root, so the walk sees the
// prefix's real keys.
void CopyWinePrefixHives(const vztest::FakeProgramFolder& program) {
  for (const char* hive : {"system.reg", "user.reg"}) {
    const auto bytes = vztest::ReadBytes(std::string(VZ_WINE_PREFIX_DIR) + "/" + hive);
    ASSERT_TRUE(bytes.has_value());
    vztest::WriteBytes(program.WindowsRootHost() + "/" + hive, *bytes);
  }
}

class UninstallKeyScanTest : public ::testing::Test {
 protected:
  // The WOW64 setting is global; resetting it after each test keeps one test's process kind from
  // leaking into the next.
  void TearDown() override { reg::ResetWow64Config(); }
  vztest::FakeProgramFolder program_;
};

// One Uninstall subkey per rule; the walk lists exactly the programs the rules let through.
TEST_F(UninstallKeyScanTest, SkipRulesDecideWhatIsListed) {
  // A shared uninstaller value, so most cases differ only in the value under test.
  const RegValue uninstall = Text(L"UninstallString", L"C:\\u.exe");
  struct Case {
    std::wstring key;
    std::vector<RegValue> values;
    std::string shown;  // the display name read; empty when the key is passed over
  };
  const std::wstring long560(560, L'长');  // 1122 bytes with its terminator: fits the 1123-byte buffer
  const std::wstring long561(561, L'长');
  // The skip rules read into 299-byte buffers: 148 characters fit with their terminator, 149 do not.
  const std::wstring long148(148, L'父');
  // 149 characters plus the terminator take 300 bytes, one more than the 299-byte buffer, so the
  // read fails and ParentKeyName counts as empty. 148 characters take 298 bytes.
  const std::wstring long149(149, L'父');
  // ReleaseType skips only the exact text "Hotfix", so "hotfix" and "Update" stay listed.
  // SystemComponent 0 and an empty ParentKeyName keep a key. WindowsInstaller 1 lets a key through
  // without an UninstallString.
  const Case cases[] = {
      {L"Hotfix", {Text(L"DisplayName", L"Hotfix"), uninstall, Text(L"ReleaseType", L"Hotfix")}, ""},
      {L"hotfix lower", {Text(L"DisplayName", L"hotfix lower"), uninstall, Text(L"ReleaseType", L"hotfix")}, "hotfix lower"},
      {L"Update type", {Text(L"DisplayName", L"Update type"), uninstall, Text(L"ReleaseType", L"Update")}, "Update type"},
      {L"Parent key", {Text(L"DisplayName", L"Parent key"), uninstall, Text(L"ParentKeyName", L"X")}, ""},
      {L"Empty parent", {Text(L"DisplayName", L"Empty parent"), uninstall, Text(L"ParentKeyName", L"")}, "Empty parent"},
      {L"Parent fits", {Text(L"DisplayName", L"Parent fits"), uninstall, Text(L"ParentKeyName", long148)}, ""},
      {L"Parent too long",
       {Text(L"DisplayName", L"Parent too long"), uninstall, Text(L"ParentKeyName", long149)},
       "Parent too long"},
      {L"System 1", {Text(L"DisplayName", L"System 1"), uninstall, Number(L"SystemComponent", 1)}, ""},
      {L"System 0", {Text(L"DisplayName", L"System 0"), uninstall, Number(L"SystemComponent", 0)}, "System 0"},
      // Any type is read as four bytes: the text "1" is 31 00 00 00, not 0.
      {L"System text", {Text(L"DisplayName", L"System text"), uninstall, Text(L"SystemComponent", L"1")}, ""},
      // Eight bytes do not fit a four-byte read: the value counts as absent.
      {L"System qword",
       {Text(L"DisplayName", L"System qword"), uninstall, {L"SystemComponent", reg::REG_QWORD, Dword(1) + Dword(0)}},
       "System qword"},
      {L"Parent name", {Text(L"DisplayName", L"Parent name"), uninstall, Text(L"ParentDisplayName", L"P")}, ""},
      {L"MSI", {Text(L"DisplayName", L"MSI"), Number(L"WindowsInstaller", 1)}, "MSI"},
      {L"Not MSI", {Text(L"DisplayName", L"Not MSI"), Number(L"WindowsInstaller", 0)}, ""},
      {L"No uninstaller", {Text(L"DisplayName", L"No uninstaller")}, ""},
      {L"Empty name", {Text(L"DisplayName", L""), uninstall}, ""},
      {L"No name", {uninstall}, ""},
      // Only the bytes the registry returned are text: no terminator, an odd byte, a number.
      {L"No terminator", {{L"DisplayName", reg::REG_SZ, std::string("N\0T\0", 4)}, uninstall}, "NT"},
      {L"Odd bytes", {{L"DisplayName", reg::REG_SZ, std::string("O\0d\0d", 5)}, uninstall}, "Od"},
      {L"Number name", {{L"DisplayName", reg::REG_DWORD, Dword(0x41)}, uninstall}, "A"},
      {L"Binary name", {{L"DisplayName", reg::REG_BINARY, std::string("B\0\0\0Z\0", 6)}, uninstall}, "B"},
      {L"Fits", {Text(L"DisplayName", long560), uninstall}, platform::text::WideToUtf8(long560)},
      {L"Too long", {Text(L"DisplayName", long561), uninstall}, ""},
      {L"Long uninstaller", {Text(L"DisplayName", L"Long uninstaller"), Text(L"UninstallString", long561)}, ""},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    WriteProgram(reg::HKEY_LOCAL_MACHINE, c.key, c.values);
    if (!c.shown.empty()) expected.push_back(c.shown);
  }
  std::vector<InstalledRegEntry> entries;
  // Only one root and one view are walked here, without the other passes that
  // CollectInstalledEntries adds.
  ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, false, entries);
  std::vector<std::string> listed = Names(entries);
  // The walk order is not what this case checks, so both lists are sorted before they are
  // compared.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_F(UninstallKeyScanTest, RecordCarriesTheValuesAsStored) {
  WriteProgram(reg::HKEY_LOCAL_MACHINE, L"Full 程序",
               {Text(L"DisplayName", L"完整"), Text(L"DisplayVersion", L"4.07.02"), Text(L"UninstallString", L"u"),
                {L"InstallLocation", reg::REG_EXPAND_SZ, Sz(L"%ProgramFiles%\\Full")},
                Text(L"DisplayIcon", L"\"C:\\Full\\full.exe\",0")});
  WriteProgram(reg::HKEY_CURRENT_USER, L"Mine", {Text(L"DisplayName", L"Mine"), Text(L"UninstallString", L"u")});
  const std::vector<InstalledRegEntry> entries = CollectInstalledEntries();
  // The machine entry comes first because the machine key is walked before the user key.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].displayName, L"完整");
  EXPECT_EQ(entries[0].displayVersion, L"4.07.02");
  EXPECT_EQ(entries[0].installLocation, L"%ProgramFiles%\\Full");  // never expanded
  EXPECT_EQ(entries[0].displayIcon, L"\"C:\\Full\\full.exe\",0");
  // The path joins the root's full name, the Uninstall path and the subkey name as enumerated,
  // non-ASCII characters included.
  EXPECT_EQ(entries[0].keyPath, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Full 程序");
  EXPECT_EQ(entries[1].keyPath, L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine");
}

void AddUninstallString(reg::HKEY root, const std::wstring& subKey, reg::REGSAM view) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(root, std::wstring(kUninstallKeyPath) + L"\\" + subKey, 0, reg::KEY_ALL_ACCESS | view,
                               &key),
            0u);
  const std::string bytes = Sz(L"C:\\uninst.exe");
  ASSERT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);
}

// The Wine prefix's own hives: which views a pass reads depends on what the process is.
TEST_F(UninstallKeyScanTest, WalkOrderFollowsTheProcessKind) {
  CopyWinePrefixHives(program_);
  // The prefix's Demo32 and UserApp name no uninstaller and are passed over; the odd "DemoApp /v ..." keys have
  // no name.
  EXPECT_EQ(Names(CollectInstalledEntries()), std::vector<std::string>{"演示软件"});

  // Giving Demo32 an uninstaller in the 32-bit view and UserApp one in the user key makes both
  // listable, so the names that appear show which views a pass reads.
  AddUninstallString(reg::HKEY_LOCAL_MACHINE, L"Demo32", reg::KEY_WOW64_32KEY);
  AddUninstallString(reg::HKEY_CURRENT_USER, L"UserApp", 0);
  struct Case {
    const char* config;
    std::vector<std::string> names;
  };
  // In the first setting the machine pass reads the 32-bit view (Demo32), then the user key, then
  // the extra 64-bit pass. The last setting lists no 64-bit pass, so the prefix's own program
  // drops out.
  const Case cases[] = {
      {"32on64", {"Demo 32 位", "User App", "演示软件"}},
      {"64", {"演示软件", "User App"}},
      {"32", {"演示软件", "User App"}},
      {"32on64,no-iswow64", {"Demo 32 位", "User App"}},
  };
  for (const Case& c : cases) {
    reg::Wow64Config config;
    // An unparsed setting stops this test, rather than quietly repeating the previous setting.
    ASSERT_TRUE(reg::ParseWow64Config(c.config, config));
    reg::SetWow64Config(config);
    EXPECT_EQ(Names(CollectInstalledEntries()), c.names) << c.config;
  }
}

TEST_F(UninstallKeyScanTest, StopEventEndsTheWalk) {
  for (int i = 0; i < 3; ++i) {
    WriteProgram(reg::HKEY_LOCAL_MACHINE, L"P" + std::to_wstring(i),
                 {Text(L"DisplayName", L"P"), Text(L"UninstallString", L"u")});
  }
  platform::Event stop(platform::EventReset::kManual);
  // While unset, the stop event lets all three subkeys through.
  EXPECT_EQ(CollectInstalledEntries(&stop).size(), 3u);
  // Once set, each pass stops before its first subkey, so nothing is collected. A manual-reset
  // event stays set across every Wait(0) the passes make.
  stop.Set();
  EXPECT_TRUE(CollectInstalledEntries(&stop).empty());
}

TEST_F(UninstallKeyScanTest, MissingKeysAndUnreadableHivesListNothing) {
  // Without hive files the Uninstall key cannot be opened, and each pass returns at once.
  EXPECT_TRUE(CollectInstalledEntries().empty());
  // A hive cut off mid-key and a user hive of arbitrary bytes must still yield an empty list.
  vztest::WriteBytes(program_.WindowsRootHost() + "/system.reg", "WINE REGISTRY Version 2\n[Software\\\\Micro");
  vztest::WriteBytes(program_.WindowsRootHost() + "/user.reg", std::string("\xFF\xFE\0\0garbage", 11));
  EXPECT_TRUE(CollectInstalledEntries().empty());
}

// A demo installer in another process adds and removes its key; the next walk sees the hive as it is now.
TEST_F(UninstallKeyScanTest, ChangesByAnotherProcessAreSeen) {
  CopyWinePrefixHives(program_);
  const vztest::ScopedEnv root("VZ_WINDOWS_ROOT", program_.WindowsRootHost());
  const std::string regtool = VZ_REGTOOL;
  const std::wstring key = L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Installer 新";
  platform::ProcessOptions options;
  options.stdio = platform::ChildStdio::kInheritStderr;
  // Runs the registry tool to completion, waiting up to 60 seconds, and requires exit code 0. An
  // ASSERT failure returns from the lambda only.
  auto run = [&](const std::vector<std::wstring>& arguments) {
    platform::Process child = platform::Process::StartHost(regtool, arguments, options);
    ASSERT_TRUE(child.IsValid());
    ASSERT_EQ(child.Wait(60000), platform::WaitResult::kSignaled);
    ASSERT_EQ(child.ExitCode(), 0u);
  };
  // Demo32 is made listable first, so the new key's place in the order can be checked against it.
  AddUninstallString(reg::HKEY_LOCAL_MACHINE, L"Demo32", reg::KEY_WOW64_32KEY);
  const std::vector<std::string> before = Names(CollectInstalledEntries());
  run({L"add", key, L"/v", L"DisplayName", L"/d", L"新程序", L"/f"});
  // The new key needs both a name and an uninstaller to pass the skip rules, so both are written
  // before the next walk.
  run({L"add", key, L"/v", L"UninstallString", L"/d", L"C:\\x\\uninst.exe", L"/f"});
  std::vector<std::string> after = before;
  after.insert(after.begin() + 1, "新程序");  // the 32-bit view, after Demo32
  EXPECT_EQ(Names(CollectInstalledEntries()), after);
  run({L"delete", key, L"/f"});
  // After the deletion the names must match the first walk exactly, order included, so each walk
  // reads the hive afresh.
  EXPECT_EQ(Names(CollectInstalledEntries()), before);
}

}  // namespace
}  // namespace software
