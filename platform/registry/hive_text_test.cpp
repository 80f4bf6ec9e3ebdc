/*
 * Checks the reader and the writer together. Two fixture hives must read clean and write back byte
 * for byte. A table of single value lines must give the expected name, type and data, and write
 * back in the expected form. A table of broken texts must be reported at the right line while
 * later keys survive. Further tests cover key lines out of order, a path 20 000 parts deep, link
 * following and subkey order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/registry/hive_reader.h"
#include "platform/registry/hive_writer.h"
#include "testing/file_helpers.h"

namespace platform::registry {
namespace {

// Fixtures are looked up under VZ_SOURCE_DIR when it is set, otherwise relative to the working
// directory. A missing file fails the test and yields an empty text.
std::string FixtureBytes(const std::string& name) {
  const char* source = std::getenv("VZ_SOURCE_DIR");
  const auto bytes =
      vztest::ReadBytes(std::string(source ? source : ".") + "/platform/registry/testdata/wine-prefix/" + name);
  if (!bytes) ADD_FAILURE() << "missing fixture " << name;
  return bytes.value_or("");
}

// The same byte order the reader stores strings in, low byte first, so expected data can be
// written as text; u"hi" gives 68 00 69 00.
std::string Utf16Le(std::u16string_view units) {
  std::string bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// kHeader comes back whole as the tree's header, blank line included, and kKeyLine starts with the
// blank line that separates keys. That is why text that was read and then written can be compared
// in full.
const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
const std::string kKeyLine = "\n[Software\\\\Demo] 1700000000\n#time=1da1747c66d0000\n";

TEST(HiveTextTest, FixtureHivesReadWholeAndWriteBackTheirOwnBytes) {
  for (const char* name : {"system.reg", "user.reg"}) {
    SCOPED_TRACE(name);
    const std::string bytes = FixtureBytes(name);
    HiveTree tree;
    const HiveReadResult result = HiveReader::Read(bytes, tree);
    EXPECT_TRUE(result.clean) << "line " << result.firstBadLine << ": " << result.problem;
    const std::string written = HiveWriter::Write(tree);
    // The first difference, not the whole megabytes of both texts.
    const auto [at, _] = std::mismatch(written.begin(), written.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(written == bytes) << "differs at byte " << (at - written.begin()) << ": "
                                  << written.substr(static_cast<std::size_t>(at - written.begin()), 80);
  }
  // The key count includes the root and every implied parent. The "\\" in the root path line
  // unescapes to a single backslash.
  HiveTree machine;
  HiveReader::Read(FixtureBytes("system.reg"), machine);
  EXPECT_GT(machine.keyCount(), 8700u);
  EXPECT_EQ(machine.rootPath(), u"REGISTRY\\Machine");
}

// One value line, what the reader must make of it, and the text expected from the writer when that
// differs from the input.
struct ValueCase {
  const char* what;
  std::string line;  // as found in a hive (may span lines)
  std::u16string name;
  std::uint32_t type;
  std::string data;
  std::string writtenLine;  // how the writer puts it; empty: the line itself
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class HiveValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HiveValueTest, ReadsTheValueAndWritesItBackInWinesForm) {
  const ValueCase& c = GetParam();
  HiveTree tree;
  const HiveReadResult result = HiveReader::Read(kHeader + kKeyLine + c.line + "\n", tree);
  ASSERT_TRUE(result.clean) << result.problem;
  // The key is looked up in a different case than written, so finding it shows that key names
  // compare without case.
  const HiveKey* key = tree.Find({u"software", u"DEMO"});
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), 1u);
  EXPECT_EQ(std::u16string_view(key->values[0].name), c.name);
  EXPECT_EQ(key->values[0].type, c.type);
  EXPECT_EQ(std::string_view(key->values[0].data), c.data);
  const std::string expected = c.writtenLine.empty() ? c.line : c.writtenLine;
  // The whole text must come back, so the header and the key lines are checked along with the
  // value line.
  EXPECT_EQ(HiveWriter::Write(tree), kHeader + kKeyLine + expected + "\n");
}

// Two zero bytes: the UTF-16 NUL that the reader appends to every string.
const std::string kNul("\0\0", 2);

// Where writtenLine is set, the writer gives another form than the input. Raw UTF-8 becomes \x
// escapes, an unknown escape becomes the plain character, continued hex is joined onto one line,
// and short dword text is padded to eight digits. "\x" takes at most four digits, so "\x00e91" is
// one unit followed by '1'. Octal takes up to three digits, so "\0012" is unit 1 followed by '2'.
INSTANTIATE_TEST_SUITE_P(
    ValuesAndEscapes, HiveValueTest,
    ::testing::Values(
        ValueCase{"plain", R"("Name"="plain")", u"Name", 1, Utf16Le(u"plain") + kNul, ""},
        ValueCase{"quote and backslash", R"("Name"="a\"b\\c")", u"Name", 1, Utf16Le(u"a\"b\\c") + kNul, ""},
        ValueCase{"hex escapes", R"("Name"="\x6f14\x793a")", u"Name", 1, Utf16Le(u"\u6f14\u793a") + kNul, ""},
        ValueCase{"four digits before a hex digit", R"("Name"="\x00e91")", u"Name", 1,
                  Utf16Le(u"\u00e9"
                          u"1") +
                      kNul,
                  ""},
        ValueCase{"C escapes", R"("Name"="t\tn\nr\re\e")", u"Name", 1, Utf16Le(u"t\tn\nr\re\x1b") + kNul, ""},
        ValueCase{"octal", R"("Name"="\1x\0012")", u"Name", 1,
                  Utf16Le(u"\x01x\x01"
                          u"2") +
                      kNul,
                  ""},
        ValueCase{"unnamed value", R"(@="default")", u"", 1, Utf16Le(u"default") + kNul, ""},
        ValueCase{"expandable", R"("Path"=str(2):"%ProgramFiles%\\App")", u"Path", 2,
                  Utf16Le(u"%ProgramFiles%\\App") + kNul, ""},
        ValueCase{"multi-string", R"("M"=str(7):"one\0two\0")", u"M", 7,
                  Utf16Le(u"one") + kNul + Utf16Le(u"two") + kNul + kNul, ""},
        ValueCase{"dword", R"("Size"=dword:00000800)", u"Size", 4, std::string("\x00\x08\x00\x00", 4), ""},
        ValueCase{"binary", R"("B"=hex:01,ff)", u"B", 3, "\x01\xff", ""},
        ValueCase{"qword", R"("Q"=hex(b):01,00,00,00,00,00,00,80)", u"Q", 11, std::string("\x01\0\0\0\0\0\0\x80", 8),
                  ""},
        ValueCase{"string without its NUL stays hex", R"("S"=hex(2):41,00)", u"S", 2, std::string("A\0", 2), ""},
        ValueCase{"short dword stays hex", R"("D"=hex(4):01,02)", u"D", 4, "\x01\x02", ""},
        ValueCase{"link", R"("SymbolicLinkValue"=hex(6):5c,00)", u"SymbolicLinkValue", 6, std::string("\\\0", 2), ""},
        ValueCase{"name with a quote and non-ASCII", R"("na\"\x540d"="x")", u"na\"\u540d", 1, Utf16Le(u"x") + kNul, ""},
        ValueCase{"surrogate pair", R"("E"="\xd83c\xdf0e")", u"E", 1, Utf16Le(u"\U0001F30E") + kNul, ""},
        ValueCase{"UTF-8 bytes are read as text", "\"\xe5\x90\x8d\"=\"\xe6\xbc\x94\"", u"\u540d", 1,
                  Utf16Le(u"\u6f14") + kNul, R"("\x540d"="\x6f14")"},
        ValueCase{"unknown escape is the character", R"("Name"="\q")", u"Name", 1, Utf16Le(u"q") + kNul,
                  R"("Name"="q")"},
        ValueCase{"hex on continued lines", "\"B\"=hex:01,02,\\\n  03", u"B", 3, "\x01\x02\x03", R"("B"=hex:01,02,03)"},
        ValueCase{"short dword text", R"("D"=dword:800)", u"D", 4, std::string("\x00\x08\x00\x00", 4),
                  R"("D"=dword:00000800)"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) {
      // Turns the description into a test name by replacing each character that is not a letter or
      // digit with '_'; "short dword text" gives short_dword_text.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A broken hive, the 1-based line where the first problem must be reported, and a key path that
// must still be read.
struct BadHiveCase {
  const char* what;
  std::string text;
  std::size_t badLine;
  std::vector<std::u16string> survivor;  // a key that is still read; empty: none
};

void PrintTo(const BadHiveCase& c, std::ostream* os) { *os << c.what; }

class BadHiveTest : public ::testing::TestWithParam<BadHiveCase> {};

TEST_P(BadHiveTest, IsReadAsFarAsItGoesAndReportedUnclean) {
  const BadHiveCase& c = GetParam();
  HiveTree tree;
  const HiveReadResult result = HiveReader::Read(c.text, tree);
  EXPECT_FALSE(result.clean);
  EXPECT_EQ(result.firstBadLine, c.badLine) << result.problem;
  // With no survivor given, the reader must add no key at all, as happens when the format line is
  // missing.
  if (c.survivor.empty()) {
    EXPECT_TRUE(tree.root().subkeys.empty());
  } else {
    EXPECT_NE(tree.Find(c.survivor), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHiveTest,
    ::testing::Values(
        BadHiveCase{"another format", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n", 1, {}},
        BadHiveCase{"empty file", "", 1, {}},
        BadHiveCase{"cut inside a string", "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"abc", 4, {u"A"}},
        BadHiveCase{"cut inside continued hex", "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=hex:01,\\\n", 4, {u"A"}},
        BadHiveCase{"odd line", "WINE REGISTRY Version 2\n\n[A] 1\nwhat is this\n[B] 1\n", 4, {u"B"}},
        BadHiveCase{"unknown option", "WINE REGISTRY Version 2\n\n[A] 1\n#colour=red\n[B] 1\n", 4, {u"B"}},
        BadHiveCase{"key without its bracket", "WINE REGISTRY Version 2\n\n[A 1\n\"x\"=\"y\"\n[B] 1\n", 3, {u"B"}},
        BadHiveCase{"empty key part", "WINE REGISTRY Version 2\n\n[A\\\\\\\\B] 1\n[C] 1\n", 3, {u"C"}},
        BadHiveCase{"foreign encoding", "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"\xd1\xdd\xca\xbe\"\n", 4, {u"A"}},
        BadHiveCase{"bad hex", "WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=hex:0g\n", 4, {u"A"}},
        BadHiveCase{"value before any key", "WINE REGISTRY Version 2\n\"x\"=\"y\"\n\n[A] 1\n", 2, {u"A"}}));

TEST(HiveTextTest, KeysListedOutOfOrderLandWhereTheyBelong) {
  // Key lines come out of sorted order, and one is a case variant of A\Bcd. Each value must still
  // reach its own key, and A must end up with exactly two children, Bc and Bcd, which exercises
  // both the previous-line shortcut and the lookup without case.
  const std::string text = kHeader +
                           "\n[A\\\\Bcd] 1\n\"v\"=\"1\"\n"
                           "\n[A\\\\Bc] 1\n\"v\"=\"2\"\n"
                           "\n[a\\\\bcd\\\\E] 1\n\"v\"=\"3\"\n"
                           "\n[B] 1\n"
                           "\n[A\\\\Bc\\\\F] 1\n\"v\"=\"4\"\n";
  HiveTree tree;
  ASSERT_TRUE(HiveReader::Read(text, tree).clean);
  const struct {
    std::vector<std::u16string> path;
    std::string value;
  } expected[] = {{{u"A", u"Bcd"}, "1"}, {{u"A", u"Bc"}, "2"}, {{u"A", u"Bcd", u"E"}, "3"}, {{u"A", u"Bc", u"F"}, "4"}};
  for (const auto& e : expected) {
    const HiveKey* key = tree.Find(e.path);
    ASSERT_NE(key, nullptr) << e.value;
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(std::string_view(key->values[0].data),
              Utf16Le(std::u16string(e.value.begin(), e.value.end())) + std::string(2, '\0'));
  }
  ASSERT_EQ(tree.root().subkeys.size(), 2u);
  EXPECT_EQ(tree.Find({u"A"})->subkeys.size(), 2u);
}

TEST(HiveTextTest, KeysNestedThousandsDeepReadAndWriteWithoutRecursion) {
  // 20 000 parts named k. The key line doubles each backslash, as key names are written escaped.
  std::string path = "k";
  for (int i = 1; i < 20000; ++i) path += "\\\\k";
  const std::string text = kHeader + "\n[" + path + "] 1700000000\n#time=1da1747c66d0000\n\"v\"=\"deep\"\n";
  HiveTree tree;
  ASSERT_TRUE(HiveReader::Read(text, tree).clean);
  EXPECT_EQ(tree.keyCount(), 20001u);
  EXPECT_TRUE(HiveWriter::Write(tree) == text);  // (not EXPECT_EQ: the text is too long to show)
  // Clear also goes through all 20 000 levels, using its own list of pending keys rather than
  // recursion.
  HiveTree::Clear(tree.root());
}

TEST(HiveTextTest, LinkKeysAreFollowedInsideTheHiveOnly) {
  const std::string fixture = FixtureBytes("system.reg");
  HiveTree tree;
  ASSERT_TRUE(HiveReader::Read(fixture, tree).clean);
  // The 32-bit classes keep only a few keys apart; the rest are links to the shared ones.
  EXPECT_EQ(tree.Find({u"Software", u"Classes", u"Wow6432Node", u"AppId"}),
            tree.Find({u"Software", u"Classes", u"AppId"}));
  // With LastLink::Keep the last part's link is not followed, so the link key itself is returned,
  // and it differs from its target.
  EXPECT_NE(tree.Find({u"Software", u"Classes", u"Wow6432Node", u"AppId"}, HiveTree::LastLink::Keep),
            tree.Find({u"Software", u"Classes", u"AppId"}));
  EXPECT_NE(tree.Find({u"Software", u"Wow6432Node", u"Classes", u"CLSID"}), nullptr);
  // Two spellings of the path reach one key, so a link met partway along a path is followed before
  // the remaining parts are looked up.
  EXPECT_EQ(tree.Find({u"Software", u"Wow6432Node", u"Classes", u"CLSID"}),
            tree.Find({u"Software", u"Classes", u"Wow6432Node", u"CLSID"}));

  // Builds a link key's lines: "#link" and a SymbolicLinkValue of type 6 holding the target as
  // UTF-16LE hex bytes, with no NUL and the trailing comma removed.
  auto link = [](const std::u16string& target) {
    std::string hex;
    for (char16_t u : target) {
      for (int b = 0; b < 2; ++b) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02x,", (u >> (8 * b)) & 0xFF);
        hex += buffer;
      }
    }
    hex.pop_back();
    return "#link\n\"SymbolicLinkValue\"=hex(6):" + hex + "\n";
  };
  // Loop links to itself, Out points outside the hive's root path, and To points to Target with
  // the root path written in a different case.
  const std::string loops = kHeader + "\n[Loop] 1\n" + link(u"\\REGISTRY\\Machine\\Loop") + "\n[Out] 1\n" +
                            link(u"\\REGISTRY\\Foreign\\Target") + "\n[Target\\\\Child] 1\n\n[To] 1\n" +
                            link(u"\\Registry\\MACHINE\\Target");
  HiveTree links;
  ASSERT_TRUE(HiveReader::Read(loops, links).clean);
  // Loop is followed again and again until the walk's link limit gives null.
  EXPECT_EQ(links.Find({u"Loop", u"x"}), nullptr);
  // A target outside REGISTRY\Machine gives null when followed, yet the link key itself is found
  // when kept.
  EXPECT_EQ(links.Find({u"Out"}), nullptr);
  EXPECT_NE(links.Find({u"Out"}, HiveTree::LastLink::Keep), nullptr);
  ASSERT_NE(links.Find({u"Target", u"Child"}), nullptr);
  EXPECT_EQ(links.Find({u"To", u"child"}), links.Find({u"Target", u"Child"}));
}

TEST(HiveTextTest, SubkeysSortAsTheHiveFilesDo) {
  HiveTree tree;
  // Added out of order directly through GetOrAddChild, which must keep the subkey list sorted.
  for (const char16_t* name : {u"b", u"_x", u"A", u"\u00c9", u"a1", u"\u00e9z"})
    tree.GetOrAddChild(tree.root(), name, 0);
  std::vector<std::u16string> order;
  for (const HiveKey* key : tree.root().subkeys) order.emplace_back(key->name);
  // Lower-case folding: '_' (0x5F) comes before the letters; É and é are one name.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"_x", u"A", u"a1", u"b", u"\u00c9", u"\u00e9z"}));
  EXPECT_EQ(HiveTree::FindChild(tree.root(), u"\u00e9"), HiveTree::FindChild(tree.root(), u"\u00c9"));
}

}  // namespace
}  // namespace platform::registry
