/*
 * Tests SHGetFolderPath and SHGetSpecialFolderPath against a fake Windows root supplied by
 * FakeProgramFolder. The fixture sets the profile name to "tester" and the bitness to a 32-bit
 * process on 64-bit Windows, since both are process-wide state, and restores the defaults on
 * teardown. Individual tests change either setting further. Folder() asks with DONT_VERIFY, so its
 * answers can be compared without any folders on disk. The tests cover: the values a wineboot
 * prefix writes, creation on demand, case-insensitive matching, a file in a folder's place, CSIDLs
 * with no file-system folder, the effect of bitness, the MAX_PATH limit, and the host account
 * name.
 */
#include "platform/shellfolders/shell_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/path_map.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/shellfolders/wineboot_excerpt.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"

namespace platform::shellfolders {
namespace {

// A 32-bit process on 64-bit Windows, the fixture's default; the next two lines define a 64-bit
// process on 64-bit Windows and pure 32-bit Windows.
constexpr registry::Wow64Config k32On64{.osIs64Bit = true, .processIs64Bit = false};
constexpr registry::Wow64Config k64{.osIs64Bit = true, .processIs64Bit = true};
constexpr registry::Wow64Config k32{.osIs64Bit = false, .processIs64Bit = false};

namespace stdfs = std::filesystem;

class ShellFoldersTest : public ::testing::Test {
 protected:
  ShellFoldersTest() {
    // Runs after program_ is constructed, since members are built before the constructor body.
    SetPrefixLayoutConfig({.userName = L"tester"});
    registry::SetWow64Config(k32On64);
  }
  ~ShellFoldersTest() override {
    // Both settings are global to the process, so they must be reset here or the next test would
    // inherit them.
    ResetPrefixLayoutConfig();
    registry::ResetWow64Config();
  }

  static std::wstring Folder(int csidl) {
    // Seeded with text so that a call which failed to overwrite the output would show up in the
    // comparison.
    std::wstring path = L"left over";
    // DONT_VERIFY makes the answer independent of which folders exist in the fake root; the CSIDL
    // is streamed to identify a failing case.
    EXPECT_EQ(SHGetFolderPath(csidl | CSIDL_FLAG_DONT_VERIFY, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    return path;
  }

  // The fake Windows root whose drive C host paths the tests create and inspect.
  vztest::FakeProgramFolder program_;
};

// Every folder named in the "Shell Folders" keys of a wineboot prefix (made for the account "root") is answered
// with the same text.
TEST_F(ShellFoldersTest, MatchesTheFoldersWinebootWrote) {
  // The excerpts were made for the account "root", and a 64-bit process makes ProgramFilesDir the
  // native folder.
  SetPrefixLayoutConfig({.userName = L"root"});
  registry::SetWow64Config({.osIs64Bit = true, .processIs64Bit = true});
  const auto user = vztest::ReadWinebootExcerpt("wineboot-user-excerpt.reg");
  const auto system = vztest::ReadWinebootExcerpt("wineboot-system-excerpt.reg");
  // Stops early if an excerpt file could not be read, rather than failing every case in the loop.
  ASSERT_FALSE(user.empty());
  ASSERT_FALSE(system.empty());
  // Keys in the excerpt maps are formed as the key path, then "|", then the value name, matching
  // these prefixes.
  const std::wstring shell = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders|";
  const std::wstring current = L"Software\\Microsoft\\Windows\\CurrentVersion|";
  struct Case {
    const std::map<std::wstring, std::wstring>* hive;
    std::wstring value;
    int csidl;
    bool caseDiffers;  // wineboot spells it "StartUp"; the answer keeps Windows' "Startup"
  };
  const Case cases[] = {
      {&user, shell + L"Administrative Tools", CSIDL_ADMINTOOLS, false},
      {&user, shell + L"AppData", CSIDL_APPDATA, false},
      {&user, shell + L"Cache", CSIDL_INTERNET_CACHE, false},
      {&user, shell + L"Cookies", CSIDL_COOKIES, false},
      {&user, shell + L"Desktop", CSIDL_DESKTOP, false},
      {&user, shell + L"Desktop", CSIDL_DESKTOPDIRECTORY, false},
      {&user, shell + L"Favorites", CSIDL_FAVORITES, false},
      {&user, shell + L"Fonts", CSIDL_FONTS, false},
      {&user, shell + L"History", CSIDL_HISTORY, false},
      {&user, shell + L"Local AppData", CSIDL_LOCAL_APPDATA, false},
      {&user, shell + L"My Music", CSIDL_MYMUSIC, false},
      {&user, shell + L"My Pictures", CSIDL_MYPICTURES, false},
      {&user, shell + L"My Videos", CSIDL_MYVIDEO, false},
      {&user, shell + L"NetHood", CSIDL_NETHOOD, false},
      {&user, shell + L"Personal", CSIDL_PERSONAL, false},
      {&user, shell + L"PrintHood", CSIDL_PRINTHOOD, false},
      {&user, shell + L"Programs", CSIDL_PROGRAMS, false},
      {&user, shell + L"Recent", CSIDL_RECENT, false},
      {&user, shell + L"SendTo", CSIDL_SENDTO, false},
      {&user, shell + L"Start Menu", CSIDL_STARTMENU, false},
      {&user, shell + L"StartUp", CSIDL_STARTUP, true},
      {&user, shell + L"StartUp", CSIDL_ALTSTARTUP, true},
      {&user, shell + L"Templates", CSIDL_TEMPLATES, false},
      {&system, shell + L"Common Administrative Tools", CSIDL_COMMON_ADMINTOOLS, false},
      {&system, shell + L"Common AppData", CSIDL_COMMON_APPDATA, false},
      {&system, shell + L"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY, false},
      {&system, shell + L"Common Documents", CSIDL_COMMON_DOCUMENTS, false},
      {&system, shell + L"Common Favorites", CSIDL_COMMON_FAVORITES, false},
      {&system, shell + L"Common Programs", CSIDL_COMMON_PROGRAMS, false},
      {&system, shell + L"Common Start Menu", CSIDL_COMMON_STARTMENU, false},
      {&system, shell + L"Common StartUp", CSIDL_COMMON_STARTUP, true},
      {&system, shell + L"Common StartUp", CSIDL_COMMON_ALTSTARTUP, true},
      {&system, shell + L"Common Templates", CSIDL_COMMON_TEMPLATES, false},
      {&system, shell + L"CommonMusic", CSIDL_COMMON_MUSIC, false},
      {&system, shell + L"CommonPictures", CSIDL_COMMON_PICTURES, false},
      {&system, shell + L"CommonVideo", CSIDL_COMMON_VIDEO, false},
      // A 64-bit process (configured above) sees the native program folders.
      {&system, current + L"ProgramFilesDir", CSIDL_PROGRAM_FILES, false},
      {&system, current + L"ProgramFilesDir (x86)", CSIDL_PROGRAM_FILESX86, false},
      {&system, current + L"CommonFilesDir", CSIDL_PROGRAM_FILES_COMMON, false},
      {&system, current + L"CommonFilesDir (x86)", CSIDL_PROGRAM_FILES_COMMONX86, false},
      {&system, L"System\\CurrentControlSet\\Control\\Session Manager\\Environment|winsysdir", CSIDL_SYSTEM, false},
  };
  for (const auto& c : cases) {
    // Every listed value must exist in the excerpt; a missing one fails the test at once, naming
    // the value.
    const auto found = c.hive->find(c.value);
    ASSERT_NE(found, c.hive->end()) << text::WideToUtf8(c.value);
    const std::wstring answer = Folder(c.csidl);
    // For the startup folders the texts must differ exactly but match when case is ignored.
    if (c.caseDiffers) {
      EXPECT_NE(answer, found->second) << text::WideToUtf8(c.value);
      EXPECT_TRUE(text::EqualsNoCase(answer, found->second)) << text::WideToUtf8(answer);
    } else {
      // Compared as UTF-8 so a mismatch prints readable text.
      EXPECT_EQ(text::WideToUtf8(answer), text::WideToUtf8(found->second)) << c.csidl;
    }
  }
  // These folders have no value among the cases above, so they are checked against fixed text.
  EXPECT_EQ(Folder(CSIDL_PROFILE), L"C:\\users\\root");
  EXPECT_EQ(Folder(CSIDL_WINDOWS), L"C:\\windows");
  // syswow64 because the system is 64-bit here.
  EXPECT_EQ(Folder(CSIDL_SYSTEMX86), L"C:\\windows\\syswow64");
}

// Without CSIDL_FLAG_CREATE a missing folder fails; with it the folder is made in the Windows root, where the
// layout says, and is reported from then on.
TEST_F(ShellFoldersTest, MissingFolderFailsUntilCreated) {
  struct Case {
    int csidl;
    const char* host;  // below the Windows root
  };
  const Case cases[] = {
      {CSIDL_COMMON_PROGRAMS, "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"},
      {CSIDL_DESKTOP, "drive_c/users/tester/Desktop"},
      {CSIDL_LOCAL_APPDATA, "drive_c/users/tester/AppData/Local"},
      {CSIDL_PROGRAM_FILES, "drive_c/Program Files (x86)"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "drive_c/users/Public/Desktop"},
  };
  for (const auto& c : cases) {
    // The host path of the expected folder below the fake root's "windows/" directory.
    const std::string host = program_.root().Host("windows/" + std::string(c.host));
    std::wstring path = L"left over";
    // Without flags the missing folder fails, the "left over" text is cleared, and nothing is made
    // on disk.
    EXPECT_EQ(SHGetFolderPath(c.csidl, SHGFP_TYPE_CURRENT, path), E_FAIL) << c.host;
    EXPECT_EQ(path, L"") << c.host;
    EXPECT_FALSE(stdfs::exists(host)) << c.host;

    // CSIDL_FLAG_CREATE builds every missing parent, so the whole chain down to the folder
    // appears.
    EXPECT_EQ(SHGetFolderPath(c.csidl | CSIDL_FLAG_CREATE, SHGFP_TYPE_CURRENT, path), S_OK) << c.host;
    EXPECT_TRUE(stdfs::is_directory(host)) << c.host;
    // The answer maps back to exactly the host folder just created.
    EXPECT_EQ(fs::ToHostPath(path), host);

    path.clear();
    // SHGFP_TYPE_DEFAULT gives the same answer, and it now passes verification because the folder
    // exists.
    EXPECT_EQ(SHGetFolderPath(c.csidl, SHGFP_TYPE_DEFAULT, path), S_OK) << c.host;
    EXPECT_EQ(fs::ToHostPath(path), host);
  }
  std::wstring path;
  // The special-folder wrapper without create fails just like a plain missing folder and leaves
  // the path empty.
  EXPECT_FALSE(SHGetSpecialFolderPath(CSIDL_APPDATA, false, path));
  EXPECT_EQ(path, L"");
  EXPECT_TRUE(SHGetSpecialFolderPath(CSIDL_APPDATA, true, path));
  EXPECT_EQ(path, L"C:\\users\\tester\\AppData\\Roaming");
  // Creation through the wrapper really made the folder on the host.
  EXPECT_TRUE(stdfs::is_directory(program_.DriveCHost("users/tester/AppData/Roaming")));
}

// A folder is found whatever the case of its names on disk, as on NTFS: wineboot's "StartUp" answers for the
// startup folder, and cutting "\Programs\Startup" out of the answer leaves the user's Start Menu.
TEST_F(ShellFoldersTest, FolderNamesMatchWithoutCase) {
  const std::string startMenu = program_.DriveCHost("users/tester/AppData/Roaming/Microsoft/Windows/Start Menu");
  // Only wineboot's spelling, "StartUp", exists on disk.
  stdfs::create_directories(startMenu + "/Programs/StartUp");
  std::wstring path;
  // CSIDL_ALTSTARTUP resolves to the same folder as CSIDL_STARTUP.
  ASSERT_EQ(SHGetFolderPath(CSIDL_ALTSTARTUP, SHGFP_TYPE_CURRENT, path), S_OK);
  // The answer keeps Windows' "Startup" even though the disk spells it "StartUp".
  EXPECT_EQ(path, L"C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
  // Reproduces the callers' cut, which works only because the answer's spelling is exactly
  // "\Programs\Startup".
  const std::wstring userStartMenu = path.substr(0, path.find(L"\\Programs\\Startup"));
  EXPECT_EQ(fs::ToHostPath(userStartMenu), startMenu);

  // Asking to create it makes no second folder beside wineboot's.
  ASSERT_EQ(SHGetFolderPath(CSIDL_STARTUP | CSIDL_FLAG_CREATE, SHGFP_TYPE_CURRENT, path), S_OK);
  // Creation found wineboot's folder by case folding, so no "Startup" was made beside it.
  EXPECT_FALSE(stdfs::exists(startMenu + "/Programs/Startup"));

  // Every component differs in case from the layout's spelling, including the top-level
  // "PROGRAMDATA".
  stdfs::create_directories(program_.DriveCHost("PROGRAMDATA/microsoft/windows/templates"));
  EXPECT_EQ(SHGetFolderPath(CSIDL_COMMON_TEMPLATES, SHGFP_TYPE_CURRENT, path), S_OK);
  // The answer uses the layout's spelling, not the one on disk.
  EXPECT_EQ(path, L"C:\\ProgramData\\Microsoft\\Windows\\Templates");
}

// A file where the folder should be is no folder, and cannot be made one.
TEST_F(ShellFoldersTest, FileInTheFoldersPlaceFails) {
  // A regular file named ProgramData sits where the folder belongs on drive C.
  vztest::WriteBytes(program_.DriveCHost("ProgramData"), "not a folder");
  std::wstring path;
  // The exact check fails on a file, and the component match accepts only directories, so
  // verification fails.
  EXPECT_EQ(SHGetFolderPath(CSIDL_COMMON_APPDATA, SHGFP_TYPE_CURRENT, path), E_FAIL);
  // Creation cannot make folders below a file, so the request with CSIDL_FLAG_CREATE fails as
  // well.
  EXPECT_EQ(SHGetFolderPath(CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, SHGFP_TYPE_CURRENT, path), E_FAIL);
  EXPECT_EQ(path, L"");
}

TEST_F(ShellFoldersTest, CsidlWithoutFileSystemFolderIsInvalid) {
  // Virtual folders, an unlisted value, and -1, which still matches no folder after its flag bits
  // are masked.
  const int cases[] = {0x0001 /* internet */, 0x0003 /* control panel */, 0x000a /* recycle bin */,
                       0x0011 /* computer */, 0x0012 /* network */, 0x00ff, -1};
  for (const int csidl : cases) {
    std::wstring path = L"left over";
    // Each fails with E_INVALIDARG and clears the output.
    EXPECT_EQ(SHGetFolderPath(csidl, SHGFP_TYPE_CURRENT, path), E_INVALIDARG) << csidl;
    EXPECT_EQ(path, L"") << csidl;
  }
}

// The program folders and the 32-bit system folder follow the bitness of the system and of the process.
TEST_F(ShellFoldersTest, BitnessChoosesTheProgramFolders) {
  struct Case {
    registry::Wow64Config machine;
    int csidl;
    const wchar_t* folder;
  };
  // On 32-bit Windows even the x86 views answer "C:\Program Files".
  const Case cases[] = {
      {k32On64, CSIDL_PROGRAM_FILES, L"C:\\Program Files (x86)"},
      {k32On64, CSIDL_PROGRAM_FILESX86, L"C:\\Program Files (x86)"},
      {k32On64, CSIDL_PROGRAM_FILES_COMMON, L"C:\\Program Files (x86)\\Common Files"},
      {k32On64, CSIDL_SYSTEM, L"C:\\windows\\system32"},
      {k32On64, CSIDL_SYSTEMX86, L"C:\\windows\\syswow64"},
      {k64, CSIDL_PROGRAM_FILES, L"C:\\Program Files"},
      {k64, CSIDL_PROGRAM_FILESX86, L"C:\\Program Files (x86)"},
      {k32, CSIDL_PROGRAM_FILES, L"C:\\Program Files"},
      {k32, CSIDL_PROGRAM_FILESX86, L"C:\\Program Files"},
      {k32, CSIDL_PROGRAM_FILES_COMMONX86, L"C:\\Program Files\\Common Files"},
      {k32, CSIDL_SYSTEMX86, L"C:\\windows\\system32"},
  };
  for (const auto& c : cases) {
    // Each case sets its own bitness; the fixture's destructor restores the default afterwards.
    registry::SetWow64Config(c.machine);
    // Streams both bitness flags and the CSIDL to identify a failing case.
    EXPECT_EQ(Folder(c.csidl), c.folder) << c.machine.osIs64Bit << c.machine.processIs64Bit << " " << c.csidl;
  }
}

// Answers must fit the MAX_PATH buffer the callers pass; a longer one fails rather than being cut.
TEST_F(ShellFoldersTest, AnswerLongerThanMaxPathFails) {
  const std::wstring prefix = L"C:\\users\\";
  SetPrefixLayoutConfig({.userName = std::wstring(fs::kMaxPath - 1 - prefix.size(), L'u')});
  std::wstring path;
  EXPECT_EQ(SHGetFolderPath(CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(path.size(), fs::kMaxPath - 1);
  // One character more reaches kMaxPath, which must fail.
  SetPrefixLayoutConfig({.userName = std::wstring(fs::kMaxPath - prefix.size(), L'u')});
  EXPECT_EQ(SHGetFolderPath(CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, SHGFP_TYPE_CURRENT, path), E_FAIL);
  // The failed call also cleared the earlier answer.
  EXPECT_EQ(path, L"");
}

// Wine names the profile after the account of the user id, not after $USER.
TEST_F(ShellFoldersTest, ProfileIsNamedAfterTheHostAccount) {
  // An empty name sends WineUserName to the host account lookup.
  ResetPrefixLayoutConfig();
  // $USER is set to a different name so the test shows it is ignored.
  vztest::ScopedEnv user("USER", "someone-else");
  const passwd* account = getpwuid(getuid());
  // The expected name is derived the same way HostAccountName derives it, including the fall-back
  // to the numeric id.
  const std::wstring name = account ? text::Utf8ToWide(account->pw_name) : std::to_wstring(getuid());
  EXPECT_EQ(WineUserName(), name);
  // The profile folders follow the same name.
  EXPECT_EQ(Folder(CSIDL_DESKTOP), L"C:\\users\\" + name + L"\\Desktop");
}

}  // namespace
}  // namespace platform::shellfolders
