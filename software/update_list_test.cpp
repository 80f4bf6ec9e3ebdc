// The update count and list built from an installed-software list, and the file the main window keeps of it.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"
#include "software/ignore_update_config.h"
#include "software/install_zedarov.h"
#include "software/update_list_file.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace software {
namespace {

// Builds one softList entry. The softid is spliced in unquoted, so it becomes a JSON number, while
// both version texts are quoted strings.
std::wstring Entry(const std::wstring& softid, const std::wstring& installed, const std::wstring& catalogue) {
  return L"{\"softid\":" + softid + L",\"displayVersion\":\"" + installed + L"\",\"version\":\"" + catalogue + L"\"}";
}

// Wraps comma-joined entries in a softList array, so List(L"") is an object with an empty array.
std::wstring List(const std::wstring& entries) { return L"{\"softList\":[" + entries + L"]}"; }

TEST(UpdateListTest, CountsTheEntriesThatAreConsidered) {
  struct Case {
    const char* what;
    std::wstring list;
    int count;
  };
  // Every case expects out untouched, including those with updates, because the second argument is
  // false. A leading letter keeps an entry out of the count even though its parts, {2,0} against
  // {3,0}, would compare as older. The lone comma becomes "." on the installed side; "." has no
  // parts and is shorter than {1}.
  const Case cases[] = {
      {"empty text", L"", 0},
      {"not JSON", L"{\"softList\":[", 0},
      {"no list", L"{}", 0},
      {"list of another kind", L"{\"softList\":7}", 0},
      {"one update", List(Entry(L"1", L"1.2.3", L"1.2.10")), 1},
      {"commas of the installed version become dots", List(Entry(L"1", L"2,0,1", L"2.0.1")), 0},
      {"commas read as dots still compare", List(Entry(L"1", L"2,0,1", L"2.0.2")), 1},
      {"installed version begins with a letter", List(Entry(L"1", L"V2.0", L"3.0")), 0},
      {"catalogue version begins with a letter", List(Entry(L"1", L"1.0", L"v3.0")), 0},
      {"installed version begins with a blank", List(Entry(L"1", L" 1.0", L"1.1")), 0},
      {"leading dot is a version", List(Entry(L"1", L".5", L"6")), 1},
      {"empty installed version", List(Entry(L"1", L"", L"1.0")), 0},
      {"missing versions", List(L"{\"softid\":1}"), 0},
      {"a version of another kind", List(L"{\"softid\":1,\"displayVersion\":1,\"version\":\"2\"}"), 0},
      {"a lone comma", List(Entry(L"1", L",", L"1")), 1},  // "." has no parts: shorter than "1"
      {"several", List(Entry(L"1", L"1", L"2") + L"," + Entry(L"2", L"2", L"1") + L"," + Entry(L"3", L"1", L"1.1")), 2},
      {"list as an object", L"{\"softList\":{\"a\":" + Entry(L"1", L"1", L"2") + L",\"b\":" + Entry(L"2", L"1", L"2") + L"}}", 2},
  };
  for (const Case& c : cases) {
    std::wstring out = L"untouched";
    EXPECT_EQ(CInstallZedaRov::BuildUpdateList(c.list, false, out), c.count) << c.what;
    EXPECT_EQ(out, L"untouched") << c.what;
  }
}

TEST(UpdateListTest, ListCarriesEveryKeyOfTheEntry) {
  // The first id, 4294967301, is 2^32 + 5, which is why the expected list shows 5. The second
  // entry lacks most keys and has a number for name.
  const std::wstring list =
      L"{\"softList\":[{\"softid\":4294967301,\"name\":\"演示软件\",\"version\":\"1.2.10\",\"versionid\":1210,"
      L"\"status\":1,\"logo\":\"https://h/l.png\",\"shortcomment\":\"短评\",\"reg\":\"HKEY_LOCAL_MACHINE\\\\X\","
      L"\"displayName\":\"演示\",\"displayVersion\":\"1,2,3\",\"mainFilename\":\"demo.exe\",\"filePath\":\"C:\\\\d\"},"
      L"{\"softid\":9,\"version\":\"2\",\"displayVersion\":\"1\",\"name\":7}]}";
  std::wstring out;
  // Both entries count: installed "1,2,3" against catalogue 1.2.10, and 1 against 2. Passing true
  // also fills out.
  EXPECT_EQ(CInstallZedaRov::BuildUpdateList(list, true, out), 2);
  // Keys in ascending order as the writer puts them; the installed version as the entry has it; the low 32 bits
  // of a 64-bit id; texts that are missing or of another kind are empty, numbers 0.
  EXPECT_EQ(out,
            L"{\"softList\":[{\"displayName\":\"演示\",\"displayVersion\":\"1,2,3\",\"logo\":\"https:\\/\\/h\\/l.png\","
            L"\"name\":\"演示软件\",\"reg\":\"HKEY_LOCAL_MACHINE\\\\X\",\"shortcomment\":\"短评\",\"softid\":5,"
            L"\"status\":1,\"version\":\"1.2.10\",\"versionid\":1210},"
            L"{\"displayName\":\"\",\"displayVersion\":\"1\",\"logo\":\"\",\"name\":\"\",\"reg\":\"\","
            L"\"shortcomment\":\"\",\"softid\":9,\"status\":0,\"version\":\"2\",\"versionid\":0}]}");
}

TEST(UpdateListTest, NoUpdateGivesEmptyText) {
  // Starts non-empty to show that a list with no update clears earlier output rather than leaving
  // it.
  std::wstring out = L"earlier";
  EXPECT_EQ(CInstallZedaRov::BuildUpdateList(List(Entry(L"1", L"2", L"1")), true, out), 0);
  EXPECT_EQ(out, L"");
}

TEST(UpdateListTest, TheUsersIgnoreListIsHonoured) {
  // This is the process-wide ignore list, the same instance the three-argument NeedsUpdate reads,
  // so the entry added below is removed again before the test ends.
  CIgnoreUpdateConfig& ignore = CIgnoreUpdateConfig::GetInstance();
  const std::wstring list = List(Entry(L"123", L"1.0", L"2.0") + L"," + Entry(L"124", L"1.0", L"2.0"));
  std::wstring out;
  EXPECT_EQ(CInstallZedaRov::BuildUpdateList(list, false, out), 2);
  // Ignores only version 2.0 of id 123 (last argument 0), which is the version both entries offer,
  // so only 124 is still counted.
  ASSERT_TRUE(ignore.SetIgnore(L"123", L"2.0", 0));
  EXPECT_EQ(CInstallZedaRov::BuildUpdateList(list, false, out), 1);
  ignore.RemoveIgnore(L"123");
  EXPECT_EQ(CInstallZedaRov::BuildUpdateList(list, false, out), 2);
}

TEST(UpdateListTest, FileKeepsTheLastNonEmptyList) {
  // The UTF-8 byte-order mark, which the expected saved file carries before the JSON.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string listText = R"({"softList":[{"softid":1}]})";
  struct Case {
    const char* what;
    std::string before;  // nothing when empty: no file
    int count;
    std::string after;
  };
  // The second case shows that an earlier list, even an empty array, is replaced whenever the
  // count is at least 1.
  const Case cases[] = {
      {"an update saves the list", "", 1, bom + listText},
      {"an update replaces the earlier list", bom + R"({"softList":[]})", 1, bom + listText},
      {"no update keeps a list written here", bom + listText, 0, bom + listText},
      {"no update empties a file the UTF-8 loader reads", listText, 0, ""},
      {"no update leaves a file that is not JSON", "garbage", 0, "garbage"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so each case gets its own program folder object.
    vztest::FakeProgramFolder program;
    const std::string host = program.ProgramHost("data/zedarov/updatelist.dat");
    if (!c.before.empty()) vztest::WriteBytes(host, c.before);
    // The same list text is passed every time; only the count differs between cases.
    StoreUpdateListFile(c.count, platform::text::Utf8ToWide(listText));
    EXPECT_EQ(vztest::ReadBytes(host).value_or("<none>"), c.after) << c.what;
  }
}

}  // namespace
}  // namespace software
