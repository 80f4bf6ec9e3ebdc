/*
 * Tests the ignore list through its public methods: table-driven cases for SetIgnore and
 * RemoveIgnore, the exact ToJson text, and Load and Save against files written into a fake program
 * folder. Each case builds its own CIgnoreUpdateConfig. The file tests read back the bytes on disk
 * to check that a file which failed to load is left untouched and that a saved list reloads as the
 * same entries.
 */
#include "software/ignore_update_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Renders entries as "softid/version/allver " groups for the failure message.
std::string Describe(const std::vector<IgnoreUpdateEntry>& entries) {
  std::string text;
  for (const IgnoreUpdateEntry& e : entries) {
    text += platform::text::WideToUtf8(e.softid + L"/" + e.version + L"/" + std::to_wstring(e.allver)) + " ";
  }
  return text;
}

TEST(IgnoreUpdateConfigTest, SetAndRemoveKeepOneEntryPerProgram) {
  struct Step {
    // Remove steps carry a result only to fill the row; RemoveIgnore returns nothing, so it is
    // never compared.
    enum { Set, Remove } op;
    std::wstring softid;
    std::wstring version;
    int allver;
    bool result;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<IgnoreUpdateEntry> entries;
  };
  const Case cases[] = {
      {"add", {{Step::Set, L"123", L"2.0", 0, true}}, {{L"123", L"2.0", 0}}},
      {"a new version replaces the old",
       {{Step::Set, L"123", L"2.0", 0, true}, {Step::Set, L"123", L"2.1", 0, true}},
       {{L"123", L"2.1", 0}}},
      {"a version differing only in case keeps the stored text",
       {{Step::Set, L"123", L"2.0-Beta", 0, true}, {Step::Set, L"123", L"2.0-BETA", 0, true}},
       {{L"123", L"2.0-Beta", 0}}},
      {"all versions empties the version",
       {{Step::Set, L"123", L"2.0", 0, true}, {Step::Set, L"123", L"", 1, true}},
       {{L"123", L"", 1}}},
      {"refused: empty softid", {{Step::Set, L"", L"2.0", 1, false}}, {}},
      {"refused: nothing ignored", {{Step::Set, L"123", L"", 0, false}}, {}},
      {"softids compare exactly", {{Step::Set, L"123", L"1", 0, true}, {Step::Set, L"0123", L"1", 0, true}},
       {{L"123", L"1", 0}, {L"0123", L"1", 0}}},
      {"remove takes the first of the id only",
       {{Step::Set, L"1", L"1", 0, true}, {Step::Set, L"2", L"1", 0, true}, {Step::Remove, L"1", L"", 0, true}},
       {{L"2", L"1", 0}}},
      {"remove of a missing id", {{Step::Set, L"1", L"1", 0, true}, {Step::Remove, L"9", L"", 0, true}},
       {{L"1", L"1", 0}}},
  };
  // A fresh config per case keeps entries from carrying over between rows.
  for (const Case& c : cases) {
    CIgnoreUpdateConfig config;
    for (const Step& step : c.steps) {
      if (step.op == Step::Set) {
        EXPECT_EQ(config.SetIgnore(step.softid, step.version, step.allver), step.result) << c.what;
      } else {
        config.RemoveIgnore(step.softid);
      }
    }
    EXPECT_EQ(config.Entries(), c.entries) << c.what << ": " << Describe(config.Entries());
  }
}

TEST(IgnoreUpdateConfigTest, RemoveTakesTheFirstOfDuplicates) {
  CIgnoreUpdateConfig config;
  // AddEntry does not merge by softid, so it is the way to put duplicate ids into the list, as a
  // loaded file can.
  config.AddEntry(L"7", L"1.0", 0);
  config.AddEntry(L"8", L"", 1);
  config.AddEntry(L"7", L"2.0", 0);
  config.RemoveIgnore(L"7");
  const std::vector<IgnoreUpdateEntry> left = {{L"8", L"", 1}, {L"7", L"2.0", 0}};
  EXPECT_EQ(config.Entries(), left);
}

TEST(IgnoreUpdateConfigTest, ToJsonWritesTheFileText) {
  CIgnoreUpdateConfig config;
  std::wstring text = L"x";
  // ToJson replaces the output rather than appending: the "x" placed first becomes empty text for
  // the empty list.
  config.ToJson(text);
  EXPECT_EQ(text, L"");
  config.SetIgnore(L"123", L"", 1);
  config.SetIgnore(L"9", L"版本 2", 0);
  config.ToJson(text);
  // Keys come out in alphabetical order, not the order they are set in, and non-ASCII text stays
  // unescaped.
  EXPECT_EQ(text, L"{\"softList\":[{\"allver\":1,\"softid\":\"123\",\"version\":\"\"},"
                  L"{\"allver\":0,\"softid\":\"9\",\"version\":\"版本 2\"}]}");
}

// What Load makes of the file on disk, and whether a Save afterwards may replace it.
TEST(IgnoreUpdateConfigTest, LoadReadsWhatIsSoundAndNeverLosesTheUsersFile) {
  struct Case {
    const char* what;
    // std::nullopt means no file is written, so Load sees it missing.
    std::optional<std::string> file;
    bool loads;
    std::vector<IgnoreUpdateEntry> entries;
  };
  // The second entry has no version member, so it loads with an empty version.
  const std::string two = R"({"softList":[{"softid":"1","version":"2.0","allver":0},{"allver":1,"softid":"2"}]})";
  // FF FE is the UTF-16 little-endian byte-order mark; Load is expected to read this encoding too.
  const std::string utf16 = std::string("\xFF\xFE") + platform::text::WideToUtf16LeBytes(
                                                           L"{\"softList\":[{\"softid\":\"3\",\"version\":\"版\"}]}");
  // The passed-over row traces Load's filter: a numeric softid and an empty one give no softid
  // text, "6" ignores nothing, and a string "1" for allver reads as 0 with an empty version; only
  // "8" is kept, as allver 1.
  const Case cases[] = {
      {"missing", std::nullopt, true, {}},
      {"empty (an empty list saved)", "", true, {}},
      {"with a byte-order mark", kBom + two, true, {{L"1", L"2.0", 0}, {L"2", L"", 1}}},
      {"without a mark", two, true, {{L"1", L"2.0", 0}, {L"2", L"", 1}}},
      {"UTF-16", utf16, true, {{L"3", L"版", 0}}},
      {"list as an object", R"({"softList":{"a":{"softid":"4","allver":1}}})", true, {{L"4", L"", 1}}},
      {"entries that ignore nothing or name no program are passed over",
       R"({"softList":[{"softid":5,"allver":1},{"softid":"","allver":1},{"softid":"6"},)"
       R"({"softid":"7","allver":"1","version":""},{"softid":"8","allver":4294967297}]})",
       true,
       {{L"8", L"", 1}}},
      {"not JSON", "{\"softList\":[{\"softid\":\"1\",", false, {}},
      {"a mark and nothing else", kBom, false, {}},
      {"torn by a crash", kBom + two.substr(0, 20), false, {}},
  };
  for (const Case& c : cases) {
    vztest::FakeProgramFolder program;
    const std::string host = program.ProgramHost("data/zedarov/userignorelist.dat");
    if (c.file) vztest::WriteBytes(host, *c.file);
    CIgnoreUpdateConfig config;
    config.InitPath();
    EXPECT_EQ(config.Path(), program.ProgramFolder() + L"data\\zedarov\\userignorelist.dat");
    EXPECT_EQ(config.Load(), c.loads) << c.what;
    EXPECT_EQ(config.Entries(), c.entries) << c.what << ": " << Describe(config.Entries());

    // The user adds an entry during the run; the close saves, unless the file on disk did not load.
    config.SetIgnore(L"99", L"", 1);
    EXPECT_EQ(config.Save(), c.loads) << c.what;
    if (!c.loads) {
      // For refused cases the bytes on disk must equal what the case wrote.
      EXPECT_EQ(vztest::ReadBytes(host), c.file) << c.what;
      continue;
    }
    CIgnoreUpdateConfig reloaded;
    reloaded.InitPath();
    EXPECT_TRUE(reloaded.Load()) << c.what;
    // Load appends, so the reloaded list is the case's entries followed by 99.
    std::vector<IgnoreUpdateEntry> expected = c.entries;
    expected.push_back({L"99", L"", 1});
    EXPECT_EQ(reloaded.Entries(), expected) << c.what;
    // Each successful Save here writes a byte-order mark, even when the source had none or was
    // UTF-16.
    EXPECT_EQ(vztest::ReadBytes(host).value_or("").substr(0, 3), kBom) << c.what;
  }
}

TEST(IgnoreUpdateConfigTest, SaveResumesOnceTheFileLoads) {
  vztest::FakeProgramFolder program;
  const std::string host = program.ProgramHost("data/zedarov/userignorelist.dat");
  // The closing brackets are missing, so this file exists but does not load.
  vztest::WriteBytes(host, "{\"softList\":[{\"softid\":\"1\",\"allver\":1}");
  CIgnoreUpdateConfig config;
  config.InitPath();
  EXPECT_FALSE(config.Load());
  EXPECT_FALSE(config.Save());
  // Whatever kept the file from loading is gone at the next service start.
  vztest::WriteBytes(host, R"({"softList":[{"softid":"1","allver":1}]})");
  // Only this successful Load clears the refusal; the first Load left the list empty, so the list
  // now holds just softid 1.
  EXPECT_TRUE(config.Load());
  config.SetIgnore(L"2", L"3.0", 0);
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(vztest::ReadBytes(host),
            kBom + R"({"softList":[{"allver":1,"softid":"1","version":""},{"allver":0,"softid":"2","version":"3.0"}]})");
}

TEST(IgnoreUpdateConfigTest, EmptyListSavesAnEmptyFileThatLoadsAgain) {
  vztest::FakeProgramFolder program;
  const std::string host = program.ProgramHost("data/zedarov/userignorelist.dat");
  vztest::WriteBytes(host, R"({"softList":[{"softid":"1","allver":1}]})");
  CIgnoreUpdateConfig config;
  config.InitPath();
  ASSERT_TRUE(config.Load());
  config.RemoveIgnore(L"1");
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(vztest::ReadBytes(host), "");
  CIgnoreUpdateConfig next;
  next.InitPath();
  // An empty file counts as Empty rather than as a file that failed to load, so the next run loads
  // it and may save again.
  EXPECT_TRUE(next.Load());
  EXPECT_TRUE(next.Entries().empty());
}

}  // namespace
