// The uninstall list's registry walk and classification over real hive files in a temporary Windows root.
#include "software/uninstall_list_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "software/uninstall_test_fixture.h"
#include "testing/fake_program.h"

namespace software {
namespace {

namespace reg = platform::registry;
using uninstall_test::Number;
using uninstall_test::Text;
using uninstall_test::WriteProgram;

// Converts wide display names to UTF-8 so gtest failure messages can show them.
std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

// Returns the first entry whose display name matches exactly, or nullptr. The pointer points into
// `entries` and stays usable only while that vector lives unchanged.
const UninstallEntry* Find(const std::vector<UninstallEntry>& entries, const std::wstring& name) {
  for (const UninstallEntry& entry : entries) {
    if (entry.displayName == name) return &entry;
  }
  return nullptr;
}

// Seconds since 1970 from the system clock, the unit that SetKeyTime and
// ClassifyUninstallEntries's `now` take in the classification test.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test gets a fresh program folder and Windows root from program_. TearDown restores the
// WOW64 settings because the view-walking test changes them, and a later test would otherwise scan
// under that configuration.
class UninstallListScanTest : public ::testing::Test {
 protected:
  void TearDown() override { reg::ResetWow64Config(); }
  // The machine hive in its text form under the temporary Windows root; SetKeyTime rewrites it to
  // give keys chosen last-write times.
  std::string SystemHive() const { return program_.WindowsRootHost() + "/system.reg"; }
  vztest::FakeProgramFolder program_;
};

// Per the expectations, a DisplayIcon wins. Without one, an installer product with the same
// ProductName supplies its ProductIcon. With no such product, the whole uninstall command,
// arguments included, is the icon. A command starting "MsiExec.exe" in exactly that case maps to
// the system folder's MsiExec.exe, while the lower-case spelling stays as written.
TEST_F(UninstallListScanTest, IconComesFromDisplayIconInstallerProductOrUninstallCommand) {
  // Installer products: one per name a case below looks up.
  for (const auto& [code, productName] : {std::pair{L"E1C3D1F6A7B255C4E9B0A3F5D7C2B814", L"Packaged"},
                                          {L"0A1B2C3D4E5F60718293A4B5C6D7E8F9", L"OwnProductIcon"}}) {
    // Only "Packaged" and "OwnProductIcon" get an installer product, so every other case exercises
    // a fallback.
    reg::HKEY product{};
    ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\Classes\\Installer\\Products\\") + code,
                                   0, reg::KEY_ALL_ACCESS, &product, nullptr),
              0u);
    for (const auto& [name, text] : {std::pair{L"ProductName", productName}, {L"ProductIcon", L"C:\\Windows\\Installer\\p.ico"}}) {
      const std::string bytes = reg::RegStringToBytes(text);
      reg::RegSetValueExW(product, name, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<std::uint32_t>(bytes.size()));
    }
    reg::RegCloseKey(product);
  }

  struct Case {
    std::wstring name;
    std::wstring displayIcon;
    std::wstring productIcon;
    std::wstring uninstall;
    std::wstring icon;
  };
  const std::vector<Case> cases = {
      {L"Shown", L"C:\\App\\app.exe,0", L"", L"C:\\App\\un.exe", L"C:\\App\\app.exe,0"},
      {L"Packaged", L"", L"", L"C:\\App\\un.exe", L"C:\\Windows\\Installer\\p.ico"},
      {L"NoProduct", L"", L"", L"C:\\App\\un.exe /S", L"C:\\App\\un.exe /S"},
      {L"ByMsi", L"", L"", L"MsiExec.exe /X{A}", L"C:\\Windows\\SYSTEM32\\MsiExec.exe"},
      {L"ByMsiLower", L"", L"", L"msiexec.exe /X{A}", L"msiexec.exe /X{A}"},
      // A ProductIcon of its own only stops the installer lookup; it is never the icon.
      {L"OwnProductIcon", L"", L"C:\\own.ico", L"C:\\App\\un.exe", L"C:\\App\\un.exe"},
  };
  for (const Case& c : cases) {
    std::vector<uninstall_test::RegValue> values = {Text(L"DisplayName", c.name), Text(L"UninstallString", c.uninstall)};
    // Optional values are written only when non-empty, so these cases test a missing value rather
    // than an empty one.
    if (!c.displayIcon.empty()) values.push_back(Text(L"DisplayIcon", c.displayIcon));
    if (!c.productIcon.empty()) values.push_back(Text(L"ProductIcon", c.productIcon));
    WriteProgram(reg::HKEY_LOCAL_MACHINE, c.name, values);
  }
  const std::vector<UninstallEntry> entries = CollectUninstallEntries(nullptr);
  for (const Case& c : cases) {
    const UninstallEntry* entry = Find(entries, c.name);
    // ASSERT stops the test at the first missing entry, before the dereference below.
    ASSERT_NE(entry, nullptr) << Utf8(c.name);
    EXPECT_EQ(entry->iconPath, c.icon) << Utf8(c.name);
  }
}

// key is the Uninstall subkey name and name is the display name. Per the expectations, the
// executable leaves its entry out only when a folder precedes it and its letter case matches. The
// left-out display names match only exactly: a trailing blank or other letter case keeps the entry
// listed.
TEST_F(UninstallListScanTest, OwnProductsAndOwnUninstallerAreLeftOut) {
  struct Case {
    std::wstring key;
    std::wstring name;
    std::wstring uninstall;
    bool listed;
  };
  const std::vector<Case> cases = {
      {L"OwnInFolder", L"Helper A", L"C:\\Program Files\\x\\ZedaRov.exe /uninstall", false},
      {L"OwnAtStart", L"Helper B", L"ZedaRov.exe /uninstall", true},
      {L"OwnOtherCase", L"Helper C", L"C:\\x\\zedarov.exe", true},
      {L"Self", L"澄川软件管家", L"C:\\u.exe", false},
      {L"SelfBlank", L"澄川软件管家 ", L"C:\\u.exe", true},
      {L"Sibling1", L"岚溪应用商店", L"C:\\u.exe", false},
      {L"Sibling2", L"VNTool", L"C:\\u.exe", false},
      {L"Sibling3", L"Vantik应用商店", L"C:\\u.exe", false},
      {L"SiblingCase", L"vntool", L"C:\\u.exe", true},
  };
  for (const Case& c : cases) {
    WriteProgram(reg::HKEY_LOCAL_MACHINE, c.key, {Text(L"DisplayName", c.name), Text(L"UninstallString", c.uninstall)});
  }
  const std::vector<UninstallEntry> entries = CollectUninstallEntries(nullptr);
  for (const Case& c : cases) EXPECT_EQ(Find(entries, c.name) != nullptr, c.listed) << Utf8(c.key);
}

// EstimatedSize is taken as kilobytes of 1000 bytes: 1024 becomes 1024000 bytes. Big starts
// exactly at 524288 (524288000 bytes), since 524287 is not big. Recent covers 6 days but not 8.
// The leftover has 600000000 bytes yet is not big, and it has no install time, so it is not
// recent.
TEST_F(UninstallListScanTest, ClassificationSortsNumbersAndFlagsSizeAndRecency) {
  const std::int64_t now = Now();
  constexpr std::int64_t kDay = 86400;
  struct Case {
    std::wstring name;
    std::uint32_t estimatedSize;
    std::int64_t ageDays;
    std::uint64_t sizeBytes;
    bool big;
    bool recent;
  };
  const std::vector<Case> cases = {
      {L"Small", 1024, 1, 1024000, false, true},
      {L"JustBelow", 524287, 2, 524287000, false, true},
      {L"Big", 524288, 6, 524288000, true, true},
      {L"Huge", 5000000, 8, 5000000000ULL, true, false},
      {L"Old", 0, 400, 0, false, false},
  };
  // Every program gets the same uninstall command, so only size and key time differ between cases.
  for (const Case& c : cases) {
    WriteProgram(reg::HKEY_LOCAL_MACHINE, c.name,
                 {Text(L"DisplayName", c.name), Text(L"UninstallString", L"C:\\u.exe"),
                  Number(L"EstimatedSize", c.estimatedSize)});
  }
  for (const Case& c : cases) {
    // The hive text doubles each backslash, hence "Uninstall\\\\" in the suffix. Each key's
    // last-write time is set ageDays days before now, and the expectations read it as the install
    // time.
    uninstall_test::SetKeyTime(SystemHive(), "Uninstall\\\\" + Utf8(c.name), now - c.ageDays * kDay);
  }
  std::vector<UninstallEntry> entries = CollectUninstallEntries(nullptr);
  UninstallEntry leftover;
  leftover.displayName = L"Leftover";
  leftover.isResidual = true;
  leftover.sizeBytes = 600000000;
  // The leftover is put first, so the sort must move it behind every dated entry.
  entries.insert(entries.begin(), leftover);
  // The cases are listed newest first, which fixes the order expected after this call.
  ClassifyUninstallEntries(entries, true, now);

  ASSERT_EQ(entries.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Newest first, the leftover entry (no install time) last.
    EXPECT_EQ(entries[i].displayName, c.name);
    // index is renumbered to each entry's final position after sorting.
    EXPECT_EQ(entries[i].index, static_cast<std::int32_t>(i));
    EXPECT_EQ(entries[i].sizeBytes, c.sizeBytes) << Utf8(c.name);
    EXPECT_EQ(entries[i].isBig, c.big) << Utf8(c.name);
    EXPECT_EQ(entries[i].isRecent, c.recent) << Utf8(c.name);
  }
  EXPECT_EQ(entries.back().displayName, L"Leftover");
  EXPECT_EQ(entries.back().index, static_cast<std::int32_t>(cases.size()));
  EXPECT_FALSE(entries.back().isBig);
  EXPECT_FALSE(entries.back().isRecent);
}

// The three programs sit in the machine's 32-bit view, its 64-bit view and the user's key. The key
// paths are compared as a sequence, so both which views are read and their order are checked.
TEST_F(UninstallListScanTest, WalksBothMachineViewsAndTheUsersKey) {
  WriteProgram(reg::HKEY_LOCAL_MACHINE, L"In32", {Text(L"DisplayName", L"In32"), Text(L"UninstallString", L"C:\\u.exe")},
               reg::KEY_WOW64_32KEY);
  WriteProgram(reg::HKEY_LOCAL_MACHINE, L"In64", {Text(L"DisplayName", L"In64"), Text(L"UninstallString", L"C:\\u.exe")},
               reg::KEY_WOW64_64KEY);
  WriteProgram(reg::HKEY_CURRENT_USER, L"Mine", {Text(L"DisplayName", L"Mine"), Text(L"UninstallString", L"C:\\u.exe")});
  const std::wstring base = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Case {
    reg::Wow64Config config;
    std::vector<std::wstring> keyPaths;
  };
  const std::vector<Case> cases = {
      // A 32-bit process on 64-bit Windows: its own view, the user's key, then the 64-bit view.
      {{true, false, true},
       {L"HKEY_LOCAL_MACHINE\\" + base + L"In32", L"HKEY_CURRENT_USER\\" + base + L"Mine",
        L"HKEY_LOCAL_MACHINE\\" + base + L"In64"}},
      // Without IsWow64Process the process counts as not under WOW64: the 64-bit view is never asked for.
      {{true, false, false}, {L"HKEY_LOCAL_MACHINE\\" + base + L"In32", L"HKEY_CURRENT_USER\\" + base + L"Mine"}},
      {{true, true, true}, {L"HKEY_LOCAL_MACHINE\\" + base + L"In64", L"HKEY_CURRENT_USER\\" + base + L"Mine"}},
  };
  for (const Case& c : cases) {
    // The configuration belongs to the registry layer as a whole; TearDown resets it.
    reg::SetWow64Config(c.config);
    std::vector<std::wstring> keyPaths;
    for (const UninstallEntry& entry : CollectUninstallEntries(nullptr)) keyPaths.push_back(entry.keyPath);
    EXPECT_EQ(keyPaths, c.keyPaths) << c.config.processIs64Bit << c.config.hasIsWow64Process;
  }
}

// FILETIME counts 100 ns ticks since 1601-01-01 UTC. 11644473600 is the seconds from then to 1970,
// and 2500000 ticks add 250 ms. The third SystemTime field is the day of week with Sunday as 0: 4
// for this Thursday, and 1 for the Monday at tick 0.
TEST(FileTimeToSystemTimeTest, GivesTheUtcCalendarFields) {
  // 2024-02-29 13:45:30.250 UTC, a Thursday.
  const std::uint64_t fileTime = (1709214330ULL + 11644473600ULL) * 10000000ULL + 2500000ULL;
  EXPECT_EQ(FileTimeToSystemTime(fileTime), (SystemTime{2024, 2, 4, 29, 13, 45, 30, 250}));
  EXPECT_EQ(FileTimeToSystemTime(0), (SystemTime{1601, 1, 1, 1, 0, 0, 0, 0}));
}

// Unset years, pre-1970 times, impossible calendar dates and hour 24 are all rejected, even
// against -100000000 seconds, a threshold before 1970. Fields left out of each brace list are
// zero. A valid leap day counts as after 0.
TEST(IsInstalledAfterTest, InvalidOrEarlyDatesAreNeverRecent) {
  const std::vector<SystemTime> never = {
      {UnsetInstallYear}, {1899, 1, 0, 1}, {1969, 12, 0, 31, 23}, {2024, 2, 0, 30}, {2024, 13, 0, 1}, {2024, 0, 0, 1},
      {2024, 1, 0, 1, 24},
  };
  for (const SystemTime& time : never) EXPECT_FALSE(IsInstalledAfter(time, -100000000)) << time.year << "-" << time.month;
  EXPECT_TRUE(IsInstalledAfter({2024, 2, 0, 29}, 0));
}

}  // namespace
}  // namespace software
