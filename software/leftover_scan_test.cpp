// The leftover scan over real temporary trees and hives.
#include "software/leftover_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/shellfolders/windows_environment.h"
#include "software/leftover_folder_guard.h"
#include "software/leftover_test_fixture.h"
#include "testing/file_helpers.h"

namespace leftovers_test {
namespace {

namespace reg = platform::registry;

// Each row goes through MatchesAnyWildcard, so piece splitting, trimming and the byte-wise
// WildcardMatch are checked together.
TEST(LeftoverWildcardTest, NamesMatchWholeAndByteWise) {
  struct Case {
    const char* path;
    const char* patterns;
    bool match;
  };
  const Case cases[] = {
      {"C:/App/a.log", "*.log;*.tmp", true},
      {"C:/App/b.tmp", " *.log ; *.tmp ", true},
      {"C:/App/c.LOG", "*.log", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {"中.log", "?.log", false},
      {"中.log", "???.log", true},
      {"noext", "*.*", false},
      {".cfg", "*.*", true},
      {"C:/dir.log/inner", "*.log", false},  // only the name counts
      {"anything", "*", true},
      {"x", "", false},
      {"x", "*.log;", false},
      {"aXbXc", "a*b*c", true},
      {"abcbd", "a*bd", true},
      {"abcbe", "a*bd", false},
      {"", "*", true},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the path and patterns to any failure message, so the failing row can be
    // told apart inside the loop.
    SCOPED_TRACE(std::string(c.path) + " / " + c.patterns);
    EXPECT_EQ(MatchesAnyWildcard(c.path, c.patterns), c.match);
  }
}

TEST(LeftoverOsWordTest, WordsPerVersionAndWhichRulesApply) {
  EXPECT_EQ(OsRuleWordForCode(12), L"win10");
  EXPECT_EQ(OsRuleWordForCode(11), L"win8.1");
  EXPECT_EQ(OsRuleWordForCode(13), L"win11");
  // 9 sits between the codes for "win7" and "win8" but has no word of its own, so it maps to
  // empty.
  EXPECT_EQ(OsRuleWordForCode(9), L"");
  struct Case {
    std::vector<std::wstring> words;
    std::wstring osWord;
    bool applies;
  };
  // The "Win10" row shows the comparison is case-sensitive; the last two rows show that an empty
  // osWord applies only to a rule listing an empty word or none.
  const Case cases[] = {
      {{L"win7", L"win10"}, L"win10", true}, {{L"win8"}, L"win10", false}, {{}, L"win10", true},
      {{L"Win10"}, L"win10", false},         {{L"win7"}, L"", false},      {{L"win7", L""}, L"", true},
  };
  for (const Case& c : cases) {
    ResidualOsRule rule;
    rule.osWords = c.words;
    EXPECT_EQ(OsRuleApplies(rule, c.osWord), c.applies);
  }
}

// Adds nothing to LeftoverFixture; each test below uses its helpers, such as MakeFile, MakeFolder,
// SetString and WriteLibrary.
class LeftoverScanTest : public LeftoverFixture {};

TEST_F(LeftoverScanTest, EnvironmentExpansionTakesTheFirstDefinedVariableOnly) {
  // EMPTYVAR is defined with an empty value so that a row can show a defined empty variable is
  // still substituted.
  platform::shellfolders::SetEnvironmentVariable(L"EMPTYVAR", L"");
  struct Case {
    std::wstring text;
    std::wstring expanded;
  };
  // The lower-case "%appdata%" still finds the variable. "(X86)" and "1" fall outside the name
  // pattern, so those texts stay whole. Only the first of two variables is replaced. "%%" gives an
  // empty name, and the text is expected back unchanged.
  const Case cases[] = {
      {L"%APPDATA%\\App", L"C:\\users\\tester\\AppData\\Roaming\\App"},
      {L"%appdata%\\App", L"C:\\users\\tester\\AppData\\Roaming\\App"},
      {L"%PROGRAMFILES(X86)%\\App", L"%PROGRAMFILES(X86)%\\App"},
      {L"%UNDEFINED%\\App", L"%UNDEFINED%\\App"},
      {L"%A1%\\App", L"%A1%\\App"},
      {L"%APPDATA%\\%TEMP%", L"C:\\users\\tester\\AppData\\Roaming\\%TEMP%"},
      {L"%EMPTYVAR%\\App", L"\\App"},
      {L"%%\\App", L"%%\\App"},
      {L"C:\\Plain", L"C:\\Plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvVars(c.text), c.expanded);
}

// SetString and SetDword take an optional registry view, which lets values sit in one view only;
// the rows then check that RegistryValueExists looks in both.
TEST_F(LeftoverScanTest, RegistryChecksTakeNonEmptyStringsInEitherView) {
  const std::wstring key = L"SOFTWARE\\Check";
  SetString(reg::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Only64", L"Dir", L"C:\\x", reg::KEY_WOW64_64KEY);
  SetDword(reg::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Split", L"Other", 1, reg::KEY_WOW64_32KEY);
  SetString(reg::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Split", L"Dir", L"C:\\x", reg::KEY_WOW64_64KEY);
  // Under Typed, a DWORD, an empty string and a one-character string separate the type test from
  // the emptiness test; only "Text" counts.
  SetDword(reg::HKEY_CURRENT_USER, L"Software\\Typed", L"Dword", 5);
  SetString(reg::HKEY_CURRENT_USER, L"Software\\Typed", L"Empty", L"");
  SetString(reg::HKEY_CURRENT_USER, L"Software\\Typed", L"Text", L"1");
  struct Case {
    std::wstring keypath;
    std::wstring valname;
    bool exists;
  };
  // The "HKLM" row fails because only full root names split, and the bare "HKEY_CURRENT_USER" row
  // fails because no subkey follows; the Absent row's key opens in neither view.
  const Case cases[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Only64", L"Dir", true},
      {L"hkey_local_machine\\SOFTWARE\\Only64", L"Dir", true},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Split", L"Dir", true},  // the 32-bit key lacks it; the 64-bit view has it
      {L"HKLM\\SOFTWARE\\Only64", L"Dir", false},
      {L"HKEY_CURRENT_USER\\Software\\Typed", L"Dword", false},
      {L"HKEY_CURRENT_USER\\Software\\Typed", L"Empty", false},
      {L"HKEY_CURRENT_USER\\Software\\Typed", L"Text", true},
      {L"HKEY_CURRENT_USER\\Software\\Typed", L"Missing", false},
      {L"HKEY_CURRENT_USER", L"Text", false},
      {L"HKEY_CURRENT_USER\\Software\\Absent", L"Text", false},
  };
  for (const Case& c : cases) {
    // The key path is narrowed for the trace by copying each wide character into a char; the paths
    // here are plain ASCII, which that keeps readable.
    SCOPED_TRACE(std::string(c.keypath.begin(), c.keypath.end()));
    EXPECT_EQ(RegistryValueExists(c.keypath, c.valname), c.exists);
  }
}

// Builds folders, a file and three directory links through MakeFolder, MakeFile and Host, then
// compares JudgeLeftoverFolder's verdict for each path.
TEST_F(LeftoverScanTest, FolderGuardRefusesWhatIsNotOneProgramsOwn) {
  MakeFolder("users/tester/AppData/Roaming/App");
  MakeFolder("Outside");
  std::filesystem::create_directory_symlink(Host("Outside"), Host("users/tester/AppData/Roaming/Linked"));
  MakeFile("users/tester/AppData/Roaming/file.txt");
  MakeFolder("users/someone/AppData/Roaming/App");
  MakeFolder("Program Files/Demo");
  MakeFolder("Outside/home/someone");
  MakeFolder("windows/system32");
  std::filesystem::create_directory_symlink(Host("Outside"), Host("Lnk"));
  // Alias points at windows, yet "C:\Alias\system32" is expected as SymbolicLink, not Protected: a
  // link in the path decides before the protected-folder list.
  std::filesystem::create_directory_symlink(Host("windows"), Host("Alias"));
  using V = LeftoverFolderVerdict;
  struct Case {
    std::wstring folder;
    V verdict;
  };
  // A drive-relative "C:App", a rooted "\App" and a UNC share all count as not absolute. A regular
  // file at the path reads as Missing, since it is no folder. Forward slashes and a trailing
  // separator are accepted for an otherwise allowed folder.
  const Case cases[] = {
      {L"C:\\users\\tester\\AppData\\Roaming\\App", V::Accepted},
      {L"C:/users/tester/AppData/Roaming/App/", V::Accepted},
      {L"c:\\USERS\\tester\\appdata\\roaming", V::Protected},
      {L"", V::Empty},
      {L"%UNDEFINED%\\x", V::UnexpandedVariable},
      {L"\\App", V::NotAbsolute},
      {L"relative\\dir", V::NotAbsolute},
      {L"C:App", V::NotAbsolute},
      {L"\\\\server\\share\\App", V::NotAbsolute},
      {L"Z:\\tmp\\App", V::HostDrive},
      {L"C:\\", V::Protected},
      {L"C:\\users\\tester\\AppData\\Roaming\\..\\..", V::DotOrEmptyPart},
      {L"C:\\users\\tester\\AppData\\Roaming\\App\\.", V::DotOrEmptyPart},
      {L"C:\\users\\\\tester\\App", V::DotOrEmptyPart},
      {L"C:\\users\\tester\\AppData\\Roaming", V::Protected},
      {L"C:\\users\\tester\\AppData\\Local", V::Protected},
      {L"C:\\users\\tester\\AppData", V::Protected},
      {L"C:\\users\\tester", V::Protected},
      {L"C:\\users", V::Protected},
      {L"C:\\USERS\\TESTER\\DESKTOP", V::Protected},
      {L"C:\\users\\tester\\Documents", V::Protected},
      {L"C:\\users\\tester\\Downloads", V::Protected},
      {L"C:\\windows", V::Protected},
      {L"C:\\windows\\system32", V::Protected},
      {L"C:\\Program Files", V::Protected},
      {L"C:\\Program Files (x86)", V::Protected},
      {L"C:\\Program Files\\Common Files", V::Protected},
      {L"C:\\ProgramData", V::Protected},
      {L"C:\\users\\Public", V::Protected},
      {L"C:\\users\\tester\\Temp", V::Protected},
      {L"C:\\users\\tester\\AppData\\Roaming\\Missing", V::Missing},
      {L"C:\\users\\tester\\AppData\\Roaming\\file.txt", V::Missing},
      {L"C:\\users\\tester\\AppData\\Roaming\\Linked", V::SymbolicLink},
      // Above a protected folder: the Start Menus' folders.
      {L"C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows", V::Protected},
      {L"C:\\users\\tester\\AppData\\Roaming\\Microsoft", V::Protected},
      {L"C:\\ProgramData\\Microsoft\\Windows", V::Protected},
      // Every profile is protected as the user's own is.
      {L"C:\\users\\someone", V::Protected},
      {L"C:\\users\\someone\\AppData\\Roaming", V::Protected},
      {L"C:\\users\\SOMEONE\\appdata\\roaming\\microsoft\\windows", V::Protected},
      {L"C:\\users\\someone\\Temp", V::Protected},
      {L"C:\\users\\Default\\Desktop", V::Protected},
      {L"C:\\users\\Default", V::Protected},
      {L"C:\\users\\Public\\Documents", V::Protected},
      {L"C:\\users\\Public\\Music", V::Protected},
      {L"C:\\users\\someone\\AppData\\Roaming\\App", V::Accepted},
      // A short name is judged as the folder it names; any case finds the folder.
      {L"C:\\PROG~FBU", V::Protected},
      {L"c:\\prog~fbu\\DEMO", V::Accepted},
      // A link in any part from the drive down.
      {L"C:\\Lnk\\home\\someone", V::SymbolicLink},
      {L"C:\\Alias\\system32", V::SymbolicLink},
      {L"C:\\Lnk", V::SymbolicLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
    // Verdicts are compared through LeftoverFolderVerdictName so a failing row prints both names;
    // no handle pointer is passed, as only the verdict is needed here.
    EXPECT_EQ(LeftoverFolderVerdictName(JudgeLeftoverFolder(c.folder)), LeftoverFolderVerdictName(c.verdict));
  }
}

// One dir rule per case over the same tree; the collected paths and size show recursion, depth, delFolder, the
// patterns and that links are never collected or entered.
TEST_F(LeftoverScanTest, DirRulesCollectMatchingFilesOnly) {
  // The file contents set the sizes: a.log 5, b.tmp 2, c.LOG 1, d.log 3, e.log 4 and z.log 1 byte.
  // Outside/secret.log is reachable only through the folder link App/link and the file link
  // App/filelink.log.
  MakeFile("App/a.log", "12345");
  MakeFile("App/b.tmp", "12");
  MakeFile("App/c.LOG", "1");
  MakeFile("App/sub/d.log", "123");
  MakeFile("App/sub/deeper/e.log", "1234");
  MakeFile("App/z.log", "1");
  MakeFile("Outside/secret.log", "secret");
  std::filesystem::create_directory_symlink(Host("Outside"), Host("App/link"));
  // filelink.log matches "*.log" by name, so its absence from every result shows that file links
  // are dropped before matching.
  std::filesystem::create_symlink(Host("Outside/secret.log"), Host("App/filelink.log"));
  MakeFolder("EmptyApp");
  // Collected files come back with '/' separators after the rule's "C:\App"; only the delFolder
  // entries keep the backslash form.
  const std::wstring app = L"C:/App/";
  struct Case {
    const char* name;
    std::wstring dir;
    std::vector<std::wstring> paths;
    std::uint64_t size;
  };
  // Direct entries sum 5+2+1=8. The whole tree adds d.log's 3 and e.log's 4 to 5 and 1 for 13,
  // listed in sorted depth-first order. At depth 1, a.log is collected, then entering sub puts its
  // first entry at level 2 and stops the walk, so z.log, sorted after sub, is lost. At depth 2,
  // the walk likewise stops inside deeper after a.log and d.log, for 8 bytes.
  const Case cases[] = {
      {"direct entries only", L"<dir recursion=\"0\" wildcard=\"*.log;*.tmp\" path=\"C:\\App\"/>",
       {app + L"a.log", app + L"b.tmp", app + L"z.log"}, 8},
      {"whole tree", L"<dir recursion=\"1\" wildcard=\"*.log\" path=\"C:\\App\"/>",
       {app + L"a.log", app + L"sub/d.log", app + L"sub/deeper/e.log", app + L"z.log"}, 13},
      {"depth 1 ends at the first deeper entry", L"<dir recursion=\"1\" depth=\"1\" wildcard=\"*.log\" path=\"C:\\App\"/>",
       {app + L"a.log"}, 5},
      {"depth 2", L"<dir recursion=\"1\" depth=\"2\" wildcard=\"*.log\" path=\"C:\\App\"/>",
       {app + L"a.log", app + L"sub/d.log"}, 8},
      {"delFolder appends the folder", L"<dir recursion=\"0\" delFolder=\"1\" wildcard=\"*.none\" path=\"C:\\App\"/>",
       {L"C:\\App"}, 0},
      {"no match without delFolder", L"<dir recursion=\"0\" wildcard=\"*.none\" path=\"C:\\App\"/>", {}, 0},
      {"case-sensitive pattern", L"<dir recursion=\"0\" wildcard=\"*.LOG\" path=\"C:\\App\"/>", {app + L"c.LOG"}, 1},
      {"empty folder with delFolder", L"<dir delFolder=\"1\" wildcard=\"*\" path=\"C:\\EmptyApp\"/>",
       {L"C:\\EmptyApp"}, 0},
      {"missing folder", L"<dir delFolder=\"1\" wildcard=\"*\" path=\"C:\\Nowhere\"/>", {}, 0},
  };
  // Each row writes its own library and loads it back, so the rows share the file tree but not the
  // rules. "missing folder" yields nothing even with delFolder, because the guard's Missing
  // verdict ends the rule before the folder is added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary(OneProgramLibrary("<os><execute>" + std::string(c.dir.begin(), c.dir.end()) + "</execute></os>"));
    const LeftoverLibrary library = LoadLeftoverLibrary(LeftoverLibraryPath());
    ASSERT_EQ(library.rules.count(700), 1u);
    std::vector<ResidualPathGroup> groups;
    // The word is given directly, keeping the result independent of the Windows version running
    // the test.
    const std::uint64_t total = ScanResidualPaths(library.rules.at(700).osRules, groups, L"win10");
    EXPECT_EQ(total, c.size);
    // A row expecting no paths must give no group at all, since CollectDirRule's false result
    // keeps an empty group out.
    if (c.paths.empty()) {
      EXPECT_TRUE(groups.empty());
      continue;
    }
    // One dir rule gives at most one group, and its size must equal the returned total.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].paths, c.paths);
    EXPECT_EQ(groups[0].size, c.size);
  }
}

// The demo library: the program listed in both groups gives one entry, from the first group; an installed program
// gives none; the icon is asked for only when its file is missing.
TEST_F(LeftoverScanTest, DemoLibraryGivesOneEntryPerUninstalledProgram) {
  // The demo library file is copied in under data/trashclean as trashcfg.dat for ScanResiduals to
  // read.
  const auto library = vztest::ReadBytes(VZ_DEMO_TRASHCFG);
  ASSERT_TRUE(library.has_value());
  vztest::WriteBytes(program_.ProgramHost("data/trashclean/trashcfg.dat"), *library);
  // The demo program's files hold 5 bytes in settings.ini, 7 in cache/c.bin and 3 in install.log,
  // which make the expected 15 bytes and its two path groups.
  MakeFile("users/tester/AppData/Roaming/VzLeftoverDemo/settings.ini", "[a]\r\n");
  MakeFile("users/tester/AppData/Roaming/VzLeftoverDemo/cache/c.bin", "1234567");
  MakeFile("Program Files/VzLeftoverDemo/install.log", "123");
  MakeFile("Program Files/VzDemoTool/readme.txt", "12");
  // VzDemoTool's uninstall key in the 64-bit view marks it installed, so its readme is not offered
  // in the first scan.
  SetString(reg::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool",
            L"UninstallString", L"\"C:\\Program Files\\VzDemoTool\\uninstall.exe\"", reg::KEY_WOW64_64KEY);
  // An icon file already exists for 9002, the id the later VzDemoTool entry uses, so that entry
  // never asks for one.
  vztest::WriteBytes(program_.ProgramHost("data/softicon/softicon48/9002.png"), "png");

  std::vector<int> fetched;
  LeftoverScanOptions options;
  options.fetchIcon = [&](int id, const std::wstring& folder) {
    fetched.push_back(id);
    EXPECT_EQ(folder, LeftoverIconFolder());
  };
  // Two default entries already in the list make the new entry's index 2 and its position
  // entries[2].
  std::vector<UninstallEntry> entries(2);
  EXPECT_EQ(ScanResiduals(entries, options), 1);
  ASSERT_EQ(entries.size(), 3u);
  const UninstallEntry& entry = entries[2];
  EXPECT_EQ(entry.index, 2);
  EXPECT_EQ(entry.displayName, L"残留演示 VzLeftoverDemo");
  EXPECT_TRUE(entry.isResidual);
  EXPECT_EQ(entry.actionText, L"清除残留");
  EXPECT_EQ(entry.iconPath, LeftoverIconFolder() + L"9001.png");
  // ScanResiduals never sets installTime, so the entry keeps the unset year.
  EXPECT_EQ(entry.installTime.year, UnsetInstallYear);
  EXPECT_EQ(entry.sizeBytes, 5u + 7u + 3u);
  ASSERT_EQ(entry.pathGroups.size(), 2u);
  EXPECT_EQ(entry.pathGroups[0].folder, L"C:\\users\\tester\\AppData\\Roaming\\VzLeftoverDemo");
  // The first group ends with its own folder in backslash form, as a rule with delFolder adds it.
  EXPECT_EQ(entry.pathGroups[0].paths.back(), entry.pathGroups[0].folder);
  EXPECT_EQ(entry.pathGroups[1].paths, (std::vector<std::wstring>{L"C:/Program Files/VzLeftoverDemo/install.log"}));
  EXPECT_EQ(fetched, (std::vector<int>{9001}));

  // Installed again (the user key's value is back): no entry.
  SetString(reg::HKEY_CURRENT_USER, L"Software\\VzLeftoverDemo", L"InstallDir", L"C:\\Program Files\\VzLeftoverDemo");
  // With the HKEY_CURRENT_USER value back, the demo's install check holds, and again stays empty.
  std::vector<UninstallEntry> again;
  EXPECT_EQ(ScanResiduals(again, options), 0);
  // Once VzDemoTool's key is gone its readme is found, and its icon is already there.
  reg::HKEY key{};
  // Deleting the uninstall key in the 64-bit view removes VzDemoTool's install evidence; the demo
  // program stays installed, so only VzDemoTool is found next.
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                               0, reg::KEY_ALL_ACCESS | reg::KEY_WOW64_64KEY, &key),
            reg::ERROR_SUCCESS);
  ASSERT_EQ(reg::RegDeleteTreeW(key, L"VzDemoTool"), reg::ERROR_SUCCESS);
  reg::RegCloseKey(key);
  fetched.clear();
  // again was left empty by the previous scan, so the one new entry lands at position 0.
  EXPECT_EQ(ScanResiduals(again, options), 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].displayName, L"演示工具 VzDemoTool");
  // fetched was cleared before this scan and stays empty because 9002.png was written at the
  // start.
  EXPECT_TRUE(fetched.empty());
}

// Rules that could only ever say "not installed", and folders the guard refuses, never produce an entry.
TEST_F(LeftoverScanTest, RulesWithoutUsableChecksOrWithRefusedFoldersGiveNoEntry) {
  // The file makes "%APPDATA%\App" an accepted folder with something to collect, so the sound rule
  // gives one entry, and every other row's zero comes from its refusal alone.
  MakeFile("users/tester/AppData/Roaming/App/a.log");
  platform::shellfolders::SetEnvironmentVariable(L"EMPTYVAR", L"");
  const std::string appRule = "<os><execute><dir recursion=\"1\" wildcard=\"*\" delFolder=\"1\" path=\"%APPDATA%\\App\"/></execute></os>";
  struct Case {
    const char* name;
    std::string xml;
    int entries;
  };
  const Case cases[] = {
      {"sound rule", LeftoverFixture::OneProgramLibrary(appRule), 1},
      {"no install check", LeftoverFixture::OneProgramLibrary(appRule, false), 0},
      {"check on an unknown root",
       "<r><groupdes><item gid=\"12\"><softlist><soft id=\"700\" name=\"Demo\"/></softlist></item></groupdes><softs>"
       "<item soft=\"700\"><uninstall_residual_rule><install><reg keypath=\"HKLM\\Software\\Demo\" valname=\"x\"/>"
       "</install>" + appRule + "</uninstall_residual_rule></item></softs></r>", 0},
      {"the AppData root itself",
       LeftoverFixture::OneProgramLibrary("<os><execute><dir recursion=\"1\" wildcard=\"*\" delFolder=\"1\" path=\"%APPDATA%\"/></execute></os>"), 0},
      {"climbing out with ..",
       LeftoverFixture::OneProgramLibrary("<os><execute><dir recursion=\"1\" wildcard=\"*\" path=\"%APPDATA%\\App\\..\\..\"/></execute></os>"), 0},
      {"a variable that expands to nothing",
       LeftoverFixture::OneProgramLibrary("<os><execute><dir recursion=\"1\" wildcard=\"*\" path=\"%EMPTYVAR%\\users\\tester\\AppData\\Roaming\\App\"/></execute></os>"), 0},
      {"an undefined variable",
       LeftoverFixture::OneProgramLibrary("<os><execute><dir recursion=\"1\" wildcard=\"*\" path=\"%UNDEFINED%\\App\"/></execute></os>"), 0},
      {"an OS rule for another version",
       LeftoverFixture::OneProgramLibrary("<os name=\"xp\"><execute><dir recursion=\"1\" wildcard=\"*\" path=\"%APPDATA%\\App\"/></execute></os>"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary(c.xml);
    std::vector<UninstallEntry> entries;
    // Default options read the library from LeftoverLibraryPath and fetch no icons.
    EXPECT_EQ(ScanResiduals(entries), c.entries);
    // The returned count must equal what was appended to the empty list.
    EXPECT_EQ(static_cast<int>(entries.size()), c.entries);
  }
}

}  // namespace
}  // namespace leftovers_test
