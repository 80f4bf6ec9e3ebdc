// The cleaning safety table: real trees under a temporary Windows root; every case scans, changes the tree or the
// registry as time could between the scan and the click, cleans, and checks what is left.
#include "software/leftover_clean.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "software/leftover_test_fixture.h"

namespace leftovers_test {
namespace {

namespace reg = platform::registry;

class LeftoverCleanTest : public LeftoverFixture {};

constexpr char kApp[] = "users/tester/AppData/Roaming/App";

std::string Rule(const char* attributes) {
  return std::string("<os><execute><dir ") + attributes + " path=\"%APPDATA%\\App\"/></execute></os>";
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("users/tester/AppData/Roaming"));
    std::filesystem::remove_all(Host("Outside"));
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
