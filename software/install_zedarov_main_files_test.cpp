// The main-file search over a real Windows root with real shortcut files, reporting to the devportal over TLS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/vqjson/vqjson.h"
#include "platform/shellfolders/link_file_builder.h"
#include "platform/text/text.h"
#include "software/install_zedarov.h"
#include "software/main_file_search.h"
#include "software/portal_test_fixture.h"
#include "testing/file_helpers.h"

namespace software {
namespace {

using platform::text::Utf8ToWide;
using platform::text::WideToUtf8;

// Tests the main-file search `CInstallZedaRov::LocateMainFiles` against a fake C: drive, along
// with the Start Menu shortcut lookup and the check for whether a folder can be searched. `Link`
// builds shortcut bytes whose local base path is the given target. Each `Program` describes one
// catalogue entry, the files and shortcuts laid out for it, and the outcome the search should
// give. `MainFilesTest::Lay` writes those files and shortcuts to disk, and `ListOf` turns the
// programs into the softList text the search rewrites in place. Each entry is then matched back to
// its `Program` by index.
std::string Link(const std::string& target) {
  vztest::LinkFileSpec spec;
  spec.localBasePath = target;
  return vztest::BuildLinkFile(spec);
}

// One catalogue entry, what its search should find, and whether it belongs in the "no main file"
// report; `what` labels each failing expectation.
struct Program {
  const char* what;
  int softid;
  std::wstring name;
  std::wstring displayName;
  std::wstring mainFilename;
  std::wstring displayIcon;
  std::wstring installLocation;
  std::vector<std::string> files;                              // under C:, host form
  std::vector<std::pair<std::string, std::string>> shortcuts;  // (host path under C:, link bytes)
  std::wstring filePath;                                       // empty: no "filePath"
  // True when the entry's softid must appear in the single report body the pass sends.
  bool reported;
};

class MainFilesTest : public PortalTest {
 protected:
  // Every file is written as the two bytes "MZ" and every shortcut with its own bytes, at host
  // paths relative to DriveC. Programs laid out later can add to folders an earlier one made.
  void Lay(const Program& program) {
    for (const std::string& file : program.files) vztest::WriteBytes(DriveC(file), "MZ");
    for (const auto& [path, bytes] : program.shortcuts) vztest::WriteBytes(DriveC(path), bytes);
  }
};

// Element i mirrors programs[i] so results can be checked by index. No filePath is written here,
// so any filePath in the output comes from the search.
std::wstring ListOf(const std::vector<Program>& programs) {
  VqJsonEx::Document list;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    VqJsonEx::Handle item = list.Member(L"softList").Element(static_cast<int>(i));
    item.Member(L"softid").SetInt(programs[i].softid);
    item.Member(L"name").SetString(programs[i].name);
    item.Member(L"displayName").SetString(programs[i].displayName);
    item.Member(L"mainFilename").SetString(programs[i].mainFilename);
    item.Member(L"displayIcon").SetString(programs[i].displayIcon);
    item.Member(L"installLocation").SetString(programs[i].installLocation);
  }
  return list.ToString();
}

// The cases show the order of tries. P1's icon path wins over an install folder that holds a file
// of the same name, and its ",0" icon index is dropped. A relative icon (P2) or a quoted one (P3)
// is not used. P7's folder "C:\App7\" gets another separator before the name, giving
// C:\App7\\app7.exe. P11's "(x86)" shortcut target is missing, so the same path under "Program
// Files" is used. P12's first shortcut ends the tries with no filePath and no report.
TEST_F(MainFilesTest, EachEntryFindsItsMainFileOrIsReported) {
  const std::string common = std::string(kCommonPrograms) + "/";
  const std::string user = std::string(kUserPrograms) + "/";
  const std::string desktop = std::string(kDesktop) + "/";
  const std::vector<Program> programs = {
      {"icon names the main file", 1, L"P1", L"P1", L"app1.exe", L"C:\\App1\\app1.exe,0", L"C:\\Other1",
       {"App1/app1.exe", "Other1/app1.exe"}, {}, L"C:\\App1\\app1.exe", false},
      {"icon starting with the name does not count", 2, L"P2", L"P2", L"app2.exe", L"app2.exe,0", L"C:\\App2",
       {"App2/app2.exe"}, {}, L"C:\\App2\\app2.exe", false},
      {"quoted icon keeps its quotes", 3, L"P3", L"P3", L"app3.exe", L"\"C:\\App3\\app3.exe\",0", L"C:\\App3",
       {"App3/app3.exe"}, {}, L"", true},
      {"missing icon path is not helped by the install folder", 4, L"P4", L"P4", L"app4.exe", L"C:\\Old4\\app4.exe",
       L"C:\\App4", {"App4/app4.exe"}, {}, L"", true},
      {"icon path in other capitals", 20, L"P20", L"P20", L"APP20.EXE", L"c:\\program files\\app20\\APP20.EXE,0", L"",
       {"Program Files/App20/app20.exe"}, {}, L"c:\\program files\\app20\\APP20.EXE", false},
      {"icon path containing the name", 5, L"P5", L"P5", L"app5.exe", L"C:\\Apps5\\myapp5.exe", L"",
       {"Apps5/myapp5.exe"}, {}, L"C:\\Apps5\\myapp5.exe", false},
      {"found below the install folder", 6, L"P6", L"P6", L"app6.exe", L"", L"C:\\App6",
       {"App6/bin/app6.exe", "App6/aaa/other.exe"}, {}, L"C:\\App6\\bin\\app6.exe", false},
      {"install folder with a trailing separator", 7, L"P7", L"P7", L"app7.exe", L"", L"C:\\App7\\",
       {"App7/app7.exe"}, {}, L"C:\\App7\\\\app7.exe", false},
      {"names compare exactly below the install folder", 8, L"P8", L"P8", L"app8.exe", L"", L"C:\\App8",
       {"App8/sub/APP8.EXE"}, {}, L"", true},
      {"install folder missing", 9, L"P9", L"P9", L"app9.exe", L"", L"C:\\Missing9", {}, {}, L"", true},
      {"shortcut by name in the all-users Start Menu", 10, L"Foo10", L"Foo 10", L"", L"", L"", {"Foo10/foo.exe"},
       {{common + "Foo10/Foo10.lnk", Link("C:\\Foo10\\foo.exe")}}, L"C:\\Foo10\\foo.exe", false},
      {"a 64-bit program behind an (x86) shortcut", 11, L"Foo11", L"Foo 11", L"", L"", L"",
       {"Program Files/Foo11/foo.exe"},
       {{common + "Foo11.lnk", Link("C:\\Program Files (x86)\\Foo11\\foo.exe")}},
       L"C:\\Program Files\\Foo11\\foo.exe", false},
      // The tries end at the first target, even one that is gone; it is not reported either.
      {"shortcut to a program that is gone", 12, L"Foo12", L"Foo 12", L"", L"", L"", {"Bar12/bar.exe"},
       {{common + "Foo12.lnk", Link("C:\\Gone12\\x.exe")}, {desktop + "Foo 12.lnk", Link("C:\\Bar12\\bar.exe")}},
       L"", false},
      {"truncated shortcut lets the next one run", 13, L"Foo13", L"Bar13", L"", L"", L"", {"Bar13/bar.exe"},
       {{common + "Foo13.lnk", Link("C:\\Foo13\\foo.exe").substr(0, 40)},
        {desktop + "Bar13.lnk", Link("C:\\Bar13\\bar.exe")}},
       L"C:\\Bar13\\bar.exe", false},
      {"nothing anywhere", 14, L"Foo14", L"Foo 14", L"", L"", L"", {}, {}, L"", true},
      {"shortcut in the user's Start Menu", 15, L"Foo15", L"Foo 15", L"", L"", L"", {"Foo15/foo.exe"},
       {{user + "Foo15.lnk", Link("C:\\Foo15\\foo.exe")}}, L"C:\\Foo15\\foo.exe", false},
      {"shortcut by display name", 16, L"Foo16", L"显示名16", L"", L"", L"", {"Foo16/foo.exe"},
       {{common + "Tools/显示名16.lnk", Link("C:\\Foo16\\foo.exe")}}, L"C:\\Foo16\\foo.exe", false},
      {"shortcut after a missing direct candidate", 17, L"Foo17", L"Foo 17", L"app17.exe", L"", L"C:\\Missing17",
       {"Foo17/app17.exe"}, {{common + "Foo17.lnk", Link("C:\\Foo17\\app17.exe")}}, L"C:\\Foo17\\app17.exe", false},
      {"shortcut names compare exactly", 18, L"Foo18", L"Foo 18", L"", L"", L"", {"Foo18/foo.exe"},
       {{common + "foo18.lnk", Link("C:\\Foo18\\foo.exe")}}, L"", true},
      {"shortcut to nowhere", 19, L"Foo19", L"Foo 19", L"", L"", L"", {},
       {{common + "Foo19.lnk", std::string(200, '\0')}}, L"", true},
  };
  for (const Program& program : programs) Lay(program);
  // A link inside an install folder is never entered: it would lead the walk round in a circle.
  std::filesystem::create_symlink(DriveC("App6"), DriveC("App6/aa-loop"));

  // The search edits this text in place, adding filePath members to the entries it resolves.
  std::wstring list = ListOf(programs);
  CInstallZedaRov::LocateMainFiles(list);

  VqJsonEx::Document result;
  // Parsing the rewritten text also checks the search left it valid JSON; on failure the text
  // itself is printed.
  ASSERT_TRUE(result.Parse(list)) << WideToUtf8(list);
  std::string expectedReport;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    const VqJsonEx::Handle entry = result.Find(L"softList").ElementAt(static_cast<int>(i));
    // An empty expected filePath means the member must be absent, not merely empty, so presence is
    // checked apart from the value.
    EXPECT_EQ(entry.HasMember(L"filePath"), !p.filePath.empty()) << p.what;
    EXPECT_EQ(WideToUtf8(entry.Find(L"filePath").GetString()), WideToUtf8(p.filePath)) << p.what;
    if (p.reported) {
      // The expected report lists missing entries in list order, comma-joined; for softids 3 and 4
      // it reads {"msg":"no main file","softId":3},{"msg":"no main file","softId":4}.
      expectedReport += std::string(expectedReport.empty() ? "" : ",") + R"({"msg":"no main file","softId":)" +
                        std::to_string(p.softid) + "}";
    }
  }
  // All unresolved entries of one pass share a single report request.
  EXPECT_EQ(ReportBodies(), std::vector<std::string>{R"({"report":[)" + expectedReport + "]}"});
}

// A pass where nothing is missing still sends one report request, with an empty body. An empty
// softList also sends one, so two bodies have been seen after the second call.
TEST_F(MainFilesTest, PassWithEveryMainFileFoundStillReports) {
  // Its icon has no ",0" index, so the whole icon text is the path; the expected filePath is left
  // empty because this test looks for it with find.
  const Program found = {"found", 1, L"P", L"P", L"p.exe", L"C:\\P\\p.exe", L"", {"P/p.exe"}, {}, L"", false};
  Lay(found);
  std::wstring list = ListOf({found});
  CInstallZedaRov::LocateMainFiles(list);
  // Backslashes are escaped in the JSON text, so this matches a filePath of C:\P\p.exe.
  EXPECT_NE(list.find(L"\"filePath\":\"C:\\\\P\\\\p.exe\""), std::wstring::npos) << WideToUtf8(list);
  EXPECT_EQ(ReportBodies(), std::vector<std::string>{""});

  std::wstring empty = L"{\"softList\":[]}";
  CInstallZedaRov::LocateMainFiles(empty);
  EXPECT_EQ(ReportBodies(), (std::vector<std::string>{"", ""}));
}

// Text that is empty, cut short or not JSON comes back unchanged. After the drive's ProgramData
// folder is removed, a valid list also comes back unchanged. No report request is sent in any of
// these cases, unlike the empty-list pass above.
TEST_F(MainFilesTest, NothingIsDoneWithoutAListOrAStartMenu) {
  const std::vector<std::wstring> untouched = {L"", L"{\"softList\":[{\"softid\":1}", L"not json"};
  for (const std::wstring& text : untouched) {
    std::wstring list = text;
    CInstallZedaRov::LocateMainFiles(list);
    EXPECT_EQ(list, text);
  }
  std::filesystem::remove_all(DriveC("ProgramData"));
  std::wstring list = L"{\"softList\":[{\"softid\":1,\"name\":\"X\"}]}";
  CInstallZedaRov::LocateMainFiles(list);
  EXPECT_EQ(list, L"{\"softList\":[{\"softid\":1,\"name\":\"X\"}]}");
  EXPECT_TRUE(ReportBodies().empty());
}

// The lookup also searches subfolders of the common programs folder, here Vendor, matching the
// link's file name against the given name. A name with no link leaves the output path as it was.
TEST_F(MainFilesTest, DownloadLooksUpItsProgramInTheProgramsFolder) {
  vztest::WriteBytes(DriveC(std::string(kCommonPrograms) + "/Vendor/演示软件.lnk"), Link("C:\\Demo\\demo.exe"));
  std::wstring path = L"unchanged";
  FindStartMenuShortcutTarget(L"没有的", path);
  EXPECT_EQ(path, L"unchanged");
  FindStartMenuShortcutTarget(L"演示软件", path);
  EXPECT_EQ(path, L"C:\\Demo\\demo.exe");  // the target as the link says, whether or not it exists
}

// A real folder and a link to a folder are both accepted; a link to itself, a plain file and a
// missing path are not.
TEST_F(MainFilesTest, StartFolderMayBeALinkButNotToItself) {
  std::filesystem::create_directories(DriveC("elsewhere/sub"));
  std::filesystem::create_symlink(DriveC("elsewhere"), DriveC("linked"));
  std::filesystem::create_symlink(DriveC("self"), DriveC("self"));
  vztest::WriteBytes(DriveC("plain.txt"), "x");
  EXPECT_TRUE(IsSearchableFolder(L"C:\\elsewhere"));
  EXPECT_TRUE(IsSearchableFolder(L"C:\\linked"));
  EXPECT_FALSE(IsSearchableFolder(L"C:\\self"));
  EXPECT_FALSE(IsSearchableFolder(L"C:\\plain.txt"));
  EXPECT_FALSE(IsSearchableFolder(L"C:\\missing"));
}

}  // namespace
}  // namespace software
