// The cleaning safety table: real trees under a temporary Windows root; every case scans, changes the tree or the
// registry as time could between the scan and the click, cleans, and checks what is left.
#include "software/leftover_clean.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "software/leftover_test_fixture.h"
#include "testing/file_helpers.h"

namespace leftovers_test {
namespace {

namespace reg = platform::registry;

class LeftoverCleanTest : public LeftoverFixture {};

constexpr char kApp[] = "users/tester/AppData/Roaming/App";

std::string Rule(const char* attributes, const char* path = "%APPDATA%\\App") {
  return std::string("<os><execute><dir ") + attributes + " path=\"" + path + "\"/></execute></os>";
}

TEST_F(LeftoverCleanTest, DeletesOnlyWhatTheRuleStillMatches) {
  struct Case {
    const char* name;
    std::string rule;
    std::function<void(LeftoverCleanTest&)> before;   // the tree at scan time
    std::function<void(LeftoverCleanTest&)> between;  // what changes before the click
    std::function<void(std::vector<ResidualPathGroup>&)> forge;  // a list that claims more than was found
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  const std::string app = kApp;
  auto files = [app](LeftoverCleanTest& t) {
    t.MakeFile(app + "/a.log");
    t.MakeFile(app + "/sub/b.log");
    t.MakeFile(app + "/sub/empty/.keep.log");
  };
  auto outside = [](LeftoverCleanTest& t) { t.MakeFile("Outside/sentinel.log", "keep me"); };
  const Case cases[] = {
      {"a whole leftover folder goes", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""), files, {}, {},
       {app}, {"users/tester/AppData/Roaming"}},
      {"files the pattern misses keep their folder", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*.log\""),
       [&](LeftoverCleanTest& t) { files(t); t.MakeFile(app + "/notes.txt"); }, {}, {},
       {app + "/a.log", app + "/sub/b.log", app + "/sub/empty"}, {app + "/notes.txt"}},
      {"a link to a folder outside keeps the folder and is never followed",
       Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""),
       [&](LeftoverCleanTest& t) {
         files(t);
         outside(t);
         std::filesystem::create_directory_symlink(t.Host("Outside"), t.Host(app + "/link"));
       },
       {}, {}, {app + "/a.log", app + "/sub"}, {app + "/link", "Outside/sentinel.log"}},
      {"a link to a file outside is not a leftover", Rule("recursion=\"0\" delFolder=\"1\" wildcard=\"*.log\""),
       [&](LeftoverCleanTest& t) {
         outside(t);
         t.MakeFile(app + "/a.log");
         std::filesystem::create_symlink(t.Host("Outside/sentinel.log"), t.Host(app + "/s.log"));
       },
       {}, {}, {app + "/a.log"}, {app + "/s.log", "Outside/sentinel.log"}},
      {"a rule folder that is a link is refused", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""),
       [&](LeftoverCleanTest& t) {
         outside(t);
         std::filesystem::create_directory_symlink(t.Host("Outside"), t.Host(app));
       },
       {},
       [](std::vector<ResidualPathGroup>& groups) {
         groups.push_back({L"C:\\users\\tester\\AppData\\Roaming\\App", L"*",
                           {L"C:/users/tester/AppData/Roaming/App/sentinel.log", L"C:\\users\\tester\\AppData\\Roaming\\App"}, 7});
       },
       {}, {app, "Outside/sentinel.log"}},
      {"reinstalled after the scan: nothing goes", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""), files,
       [](LeftoverCleanTest&) {
         SetString(reg::HKEY_CURRENT_USER, L"Software\\Demo", L"InstallDir", L"C:\\Program Files\\Demo");
       },
       {}, {}, {app + "/a.log", app + "/sub/b.log"}},
      {"the library gone at the click: nothing goes", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""), files,
       [](LeftoverCleanTest& t) { std::filesystem::remove(t.program_.ProgramHost("data/trashclean/trashcfg.dat")); },
       {}, {}, {app + "/a.log"}},
      {"files that appeared after the scan stay, and keep the folder",
       Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""), files,
       [&](LeftoverCleanTest& t) { t.MakeFile(app + "/new.doc"); }, {}, {app + "/a.log", app + "/sub"},
       {app + "/new.doc"}},
      {"a sub-folder swapped for a link after the scan is not entered",
       Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\""), files,
       [&](LeftoverCleanTest& t) {
         std::filesystem::remove_all(t.Host(app + "/sub"));
         t.MakeFile("Outside/b.log", "victim");
         t.MakeFolder("Outside/empty");
         t.MakeFile("Outside/empty/.keep.log", "victim");
         std::filesystem::create_directory_symlink(t.Host("Outside"), t.Host(app + "/sub"));
       },
       {}, {app + "/a.log"}, {app + "/sub", "Outside/b.log", "Outside/empty/.keep.log"}},
      {"a file swapped for a link after the scan is left",
       Rule("recursion=\"0\" delFolder=\"0\" wildcard=\"*.log\""),
       [&](LeftoverCleanTest& t) { t.MakeFile(app + "/a.log"); outside(t); },
       [&](LeftoverCleanTest& t) {
         std::filesystem::remove(t.Host(app + "/a.log"));
         std::filesystem::create_symlink(t.Host("Outside/sentinel.log"), t.Host(app + "/a.log"));
       },
       {}, {}, {app + "/a.log", "Outside/sentinel.log"}},
      {"paths the scan never found are never deleted", Rule("recursion=\"0\" delFolder=\"0\" wildcard=\"*.log\""),
       [&](LeftoverCleanTest& t) { t.MakeFile(app + "/a.log"); outside(t); t.MakeFile(app + "/keep.txt"); },
       {},
       [](std::vector<ResidualPathGroup>& groups) {
         auto& paths = groups.at(0).paths;
         paths.push_back(L"C:/Outside/sentinel.log");
         paths.push_back(L"C:/users/tester/AppData/Roaming/App/../../../../../Outside/sentinel.log");
         paths.push_back(L"C:/users/tester/AppData/Roaming/App/keep.txt");
         paths.push_back(L"C:\\users\\tester\\AppData\\Roaming\\App");
         groups.push_back({L"C:\\Outside", L"*", {L"C:/Outside/sentinel.log", L"C:\\Outside"}, 7});
       },
       {app + "/a.log"}, {app, app + "/keep.txt", "Outside/sentinel.log"}},
      {"a read-only leftover goes; its folder with it", Rule("recursion=\"0\" delFolder=\"1\" wildcard=\"*\""),
       [&](LeftoverCleanTest& t) {
         t.MakeFile(app + "/ro.dat");
         std::filesystem::permissions(t.Host(app + "/ro.dat"), std::filesystem::perms(0444));
       },
       {}, {}, {app}, {}},
      {"a name the ANSI code page cannot spell is left", Rule("recursion=\"0\" delFolder=\"1\" wildcard=\"*\""),
       [&](LeftoverCleanTest& t) { t.MakeFile(app + "/a.log"); t.MakeFile(app + "/\xD7\xA9.log"); },
       {}, {}, {app + "/a.log"}, {app + "/\xD7\xA9.log", app}},
      // A link anywhere above the rule folder leads into another tree: the rule is refused, whatever it claims.
      {"a link in the rule's path to a tree outside", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\"", "C:\\Lnk\\home\\someone"),
       [](LeftoverCleanTest& t) {
         t.MakeFile("Outside/home/someone/notes.log", "keep me");
         std::filesystem::create_directory_symlink(t.Host("Outside"), t.Host("Lnk"));
       },
       {},
       [](std::vector<ResidualPathGroup>& groups) {
         groups.push_back({L"C:\\Lnk\\home\\someone", L"*",
                           {L"C:/Lnk/home/someone/notes.log", L"C:\\Lnk\\home\\someone"}, 7});
       },
       {}, {"Outside/home/someone/notes.log"}},
      {"a link in the rule's path to the Windows folder", Rule("recursion=\"0\" delFolder=\"0\" wildcard=\"*.dll\"", "C:\\Alias\\system32"),
       [](LeftoverCleanTest& t) {
         t.MakeFile("windows/system32/kernel32.dll", "MZ");
         std::filesystem::create_directory_symlink(t.Host("windows"), t.Host("Alias"));
       },
       {},
       [](std::vector<ResidualPathGroup>& groups) {
         groups.push_back({L"C:\\Alias\\system32", L"*.dll", {L"C:/Alias/system32/kernel32.dll"}, 2});
       },
       {}, {"windows/system32/kernel32.dll"}},
      // The short name of Program Files is Program Files.
      {"a short name of a protected folder", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\"", "C:\\PROG~FBU"),
       [](LeftoverCleanTest& t) { t.MakeFile("Program Files/Other/x.dat"); }, {},
       [](std::vector<ResidualPathGroup>& groups) {
         groups.push_back({L"C:\\PROG~FBU", L"*", {L"C:/PROG~FBU/Other/x.dat", L"C:\\PROG~FBU"}, 1});
       },
       {}, {"Program Files/Other/x.dat"}},
      // Windows names compare without regard to case: a rule written in other capitals cleans the real folder.
      {"a rule folder written in other capitals", Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*\"", "C:\\USERS\\Tester\\appdata\\ROAMING\\app"),
       files, {}, {}, {app}, {"users/tester/AppData/Roaming"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("users/tester/AppData/Roaming"));
    for (const char* made : {"Outside", "Lnk", "Alias", "windows", "Program Files/Other"}) {
      std::filesystem::remove_all(Host(made));
    }
    MakeFolder("users/tester/AppData/Roaming");
    reg::RegDeleteTreeW(reg::HKEY_CURRENT_USER, L"Software\\Demo");
    WriteLibrary(OneProgramLibrary(c.rule));
    c.before(*this);
    std::vector<UninstallEntry> entries;
    ScanResiduals(entries);
    std::vector<ResidualPathGroup> captured = entries.empty() ? std::vector<ResidualPathGroup>{} : entries[0].pathGroups;
    if (c.between) c.between(*this);
    if (c.forge) c.forge(captured);
    CleanLeftovers(L"Demo", captured);
    for (const std::string& path : c.gone) EXPECT_FALSE(Exists(path)) << path << " should be gone";
    for (const std::string& path : c.kept) EXPECT_TRUE(Exists(path)) << path << " should be kept";
  }
}

// The tree changes at the last moment, after every check of a path and right before its delete: a folder the
// cleaner checked is swapped for a link to another tree. What goes is what was checked, wherever it now is; the
// other tree is never touched.
TEST_F(LeftoverCleanTest, AFolderSwappedForALinkBeforeTheDeleteIsNeverFollowed) {
  const std::string app = kApp;
  const std::string roaming = "users/tester/AppData/Roaming";
  struct Case {
    const char* name;
    const char* swapAt;    // the path, as collected, whose delete comes next
    std::string swapped;   // the folder replaced by a link to Outside; its content moves to "<folder>.moved"
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"the file's own folder, before the file", "/sub/b.log", app + "/sub",
       {app + "/sub.moved/b.log", app + "/a.log"}, {app + "/sub", "Outside/b.log", "Outside/a.log"}},
      {"the rule folder, before its first file", "/a.log", app,
       {app + ".moved/a.log", app + ".moved/sub/b.log"},
       {app, app + ".moved", "Outside/a.log", "Outside/sub/b.log", "Outside/b.log"}},
      // Swapped before the walk to the next file: that walk stops at the link.
      {"a folder below, before an earlier file", "/a.log", app + "/sub",
       {app + "/a.log"}, {app + "/sub.moved/b.log", "Outside/b.log", "Outside/a.log"}},
      {"the rule folder, before its own removal", "App", app,
       {app + ".moved/a.log", app + ".moved/sub/b.log"},
       {app, app + ".moved", "Outside/a.log", "Outside/sub/b.log", "Outside/b.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host(roaming));
    std::filesystem::remove_all(Host("Outside"));
    MakeFile(app + "/a.log");
    MakeFile(app + "/sub/b.log");
    MakeFile("Outside/a.log", "keep me");
    MakeFile("Outside/sub/b.log", "keep me");
    MakeFile("Outside/b.log", "keep me");
    WriteLibrary(OneProgramLibrary(Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*.log\"")));
    std::vector<UninstallEntry> entries;
    ASSERT_EQ(ScanResiduals(entries), 1);
    bool swapped = false;
    SetLeftoverDeleteHookForTesting([&](const std::wstring& path) {
      if (swapped || !platform::text::WideToUtf8(path).ends_with(c.swapAt)) return;
      swapped = true;
      std::filesystem::rename(Host(c.swapped), Host(c.swapped + ".moved"));
      std::filesystem::create_directory_symlink(Host("Outside"), Host(c.swapped));
    });
    CleanLeftovers(L"Demo", entries[0].pathGroups);
    SetLeftoverDeleteHookForTesting({});
    EXPECT_TRUE(swapped);
    for (const std::string& path : c.gone) EXPECT_FALSE(Exists(path)) << path << " should be gone";
    for (const std::string& path : c.kept) EXPECT_TRUE(Exists(path)) << path << " should be kept";
  }
}

// A collected file is turned into a link to a file of another tree at the last moment: while the file before it is
// deleted, or while its own delete is under way. The link is never followed: the other tree's file keeps its bytes
// and its read-only mark; a name that is a link when the cleaner comes to it is left in place.
TEST_F(LeftoverCleanTest, AFileTurnedIntoALinkAtTheLastMomentIsNeverFollowed) {
  const std::string app = kApp;
  struct Case {
    const char* name;
    bool swapsNext;  // the next file is swapped while the first is deleted; else the first while its own delete runs
    bool readOnly;   // the leftovers and the other tree's file are read-only
    bool firstStays;
    bool swappedNameStays;  // the link still stands where the swapped file was
    int deleted;
  };
  const Case cases[] = {
      {"the next file, before the cleaner reaches it", true, false, false, true, 1},
      {"the next read-only file, before the cleaner reaches it", true, true, false, true, 1},
      // Making a read-only file writable for its delete would reach through the link: the file is left.
      {"a read-only file, during its own delete", false, true, true, true, 1},
      // Deleting by name takes the link itself, never what it points to.
      {"a writable file, during its own delete", false, false, false, false, 2},
  };
  constexpr char kTarget[] = "Outside/target.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("users/tester/AppData/Roaming"));
    std::filesystem::remove_all(Host("Outside"));
    MakeFile(app + "/a.log");
    MakeFile(app + "/b.log");
    MakeFile(kTarget, "keep me");
    const auto targetPerms = c.readOnly ? std::filesystem::perms(0444) : std::filesystem::perms(0644);
    for (const std::string& file : {app + "/a.log", app + "/b.log", std::string(kTarget)}) {
      std::filesystem::permissions(Host(file), targetPerms);
    }
    WriteLibrary(OneProgramLibrary(Rule("recursion=\"0\" delFolder=\"0\" wildcard=\"*.log\"")));
    std::vector<UninstallEntry> entries;
    ASSERT_EQ(ScanResiduals(entries), 1);
    const std::vector<std::wstring>& paths = entries[0].pathGroups.at(0).paths;
    ASSERT_EQ(paths.size(), 2u);
    // The cleaner takes the files in the order of the captured list.
    const auto relative = [&](const std::wstring& path) {
      return app + "/" + platform::text::WideToUtf8(path.substr(path.find_last_of(L"\\/") + 1));
    };
    const std::string first = relative(paths[0]);
    const std::string swapped = c.swapsNext ? relative(paths[1]) : first;
    bool swappedOnce = false;
    SetLeftoverDeleteHookForTesting([&](const std::wstring& path) {
      if (swappedOnce || path != paths[0]) return;
      swappedOnce = true;
      std::filesystem::remove(Host(swapped));
      std::filesystem::create_symlink(Host(kTarget), Host(swapped));
    });
    const LeftoverCleanResult result = CleanLeftovers(L"Demo", entries[0].pathGroups);
    SetLeftoverDeleteHookForTesting({});
    EXPECT_TRUE(swappedOnce);
    EXPECT_EQ(Exists(first), c.firstStays);
    EXPECT_EQ(Exists(swapped), c.swappedNameStays);
    if (c.swappedNameStays) {
      EXPECT_TRUE(std::filesystem::is_symlink(Host(swapped))) << "the link itself stays";
    }
    EXPECT_EQ(vztest::ReadBytes(Host(kTarget)), "keep me");
    EXPECT_EQ(std::filesystem::status(Host(kTarget)).permissions(), targetPerms) << "the other tree's mark";
    EXPECT_EQ(result.filesDeleted, c.deleted);
    EXPECT_EQ(result.kept, 2 - c.deleted);
  }
}

// The size an entry shows is the size of the files the cleaner deletes.
TEST_F(LeftoverCleanTest, ShownSizeIsWhatGoes) {
  MakeFile(std::string(kApp) + "/a.log", "12345");
  MakeFile(std::string(kApp) + "/b.txt", "123");
  WriteLibrary(OneProgramLibrary(Rule("recursion=\"1\" delFolder=\"1\" wildcard=\"*.log\"")));
  std::vector<UninstallEntry> entries;
  ASSERT_EQ(ScanResiduals(entries), 1);
  EXPECT_EQ(entries[0].sizeBytes, 5u);
  const LeftoverCleanResult result = CleanLeftovers(L"Demo", entries[0].pathGroups);
  EXPECT_TRUE(result.rechecked);
  EXPECT_EQ(result.filesDeleted, 1);
  EXPECT_EQ(result.foldersDeleted, 0);
  EXPECT_EQ(result.kept, 1);
  EXPECT_TRUE(Exists(std::string(kApp) + "/b.txt"));
}

}  // namespace
}  // namespace leftovers_test
