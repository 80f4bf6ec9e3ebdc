// The rule library container: which files load, on real files, and what a library that loads but does not parse
// yields.
#include "software/vq_dat_lib_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "software/leftover_scan.h"
#include "software/leftover_test_fixture.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace leftovers_test {
namespace {

// A root holding two empty elements, 66 bytes long, so the default file built from it is 80 + 66 =
// 146 bytes.
constexpr char kXml[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><groupdes/><softs/></r>\n";

// Each field stands for one header field or one file shape; the defaults build a file that loads,
// so each case changes one field.
struct Layout {
  std::string xml = kXml;
  std::uint8_t key = 0x5A;
  std::uint32_t mode = 1;
  std::optional<std::uint32_t> offset;   // default: 80
  std::optional<std::uint32_t> length;   // default: the payload's length
  std::optional<std::uint32_t> sizeField;  // default: the file's real size
  std::string magic = "HLQV";
  std::string extra;  // bytes appended after the header's size was computed
};

// Combines each text byte with the key and fills the header from the layout or from defaults that
// agree with the file. It returns header, payload, then `extra`, which no header field counts.
std::string Build(const Layout& layout) {
  std::string payload;
  for (char c : layout.xml) payload.push_back(static_cast<char>(static_cast<std::uint8_t>(c) ^ layout.key));
  VqDatLibHeader header;
  std::copy(layout.magic.begin(), layout.magic.end(), header.bytes.begin());
  // The default size is 80 plus the payload, taken before `extra` is appended, so any `extra`
  // makes the file longer than its header says.
  header.Write32(VqDatLibHeader::kFileSizeOffset,
                 layout.sizeField.value_or(static_cast<std::uint32_t>(VqDatLibHeader::kSize + payload.size())));
  header.Write32(VqDatLibHeader::kPayloadOffsetOffset, layout.offset.value_or(VqDatLibHeader::kSize));
  header.Write32(VqDatLibHeader::kPayloadLengthOffset, layout.length.value_or(static_cast<std::uint32_t>(payload.size())));
  header.Write32(VqDatLibHeader::kModeOffset, layout.mode);
  header.bytes[VqDatLibHeader::kKeyOffset] = layout.key;
  return std::string(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size()) + payload + layout.extra;
}

// Every case goes through a real file and through the in-memory decoder, and both must agree on
// loading and on the text.
TEST(VqDatLibContentTest, HeaderValidationTable) {
  const std::uint32_t full = static_cast<std::uint32_t>(VqDatLibHeader::kSize + std::string(kXml).size());
  const std::uint32_t xmlLength = static_cast<std::uint32_t>(std::string(kXml).size());
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    std::string text;  // the decoded text when it loads
  };
  // Builds from the default layout after one change, so a case differs from a valid file in that
  // field only.
  auto with = [](auto change) {
    Layout layout;
    change(layout);
    return Build(layout);
  };
  // With full = 146: offset 82 and length 64 end exactly at 146 and load, while offset 81 with
  // length 66 ends at 147 and fails. Length 0xFFFFFFC0 at offset 80 sums to 0x100000010; in 32
  // bits that wraps to 16 and would pass.
  const Case cases[] = {
      {"valid", Build({}), true, kXml},
      {"key 0 stores the text in clear", with([](Layout& l) { l.key = 0; }), true, kXml},
      {"79 bytes", Build({}).substr(0, 79), false, ""},
      {"empty file", "", false, ""},
      {"wrong magic", with([](Layout& l) { l.magic = "HLQW"; }), false, ""},
      {"one byte longer than the header says", with([](Layout& l) { l.extra = "!"; }), false, ""},
      {"size field one short", with([&](Layout& l) { l.sizeField = full - 1; }), false, ""},
      {"offset past the end", with([&](Layout& l) { l.offset = full + 1; }), false, ""},
      {"payload ends at the end of the file",
       with([&](Layout& l) { l.offset = 80 + 2; l.length = xmlLength - 2; }), true, std::string(kXml).substr(2)},
      {"payload one byte past the end", with([&](Layout& l) { l.offset = 81; }), false, ""},
      {"offset plus length wraps in 32 bits", with([](Layout& l) { l.length = 0xFFFFFFC0u; }), false, ""},
      {"mode 2", with([](Layout& l) { l.mode = 2; }), false, ""},
      {"mode 0", with([](Layout& l) { l.mode = 0; }), false, ""},
      {"length 0", with([](Layout& l) { l.length = 0; }), true, ""},
  };
  vztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written by host path and loaded by its Windows form, so the load goes through the Windows
    // path form.
    vztest::WriteBytes(dir.Host("trashcfg.dat"), c.bytes);
    VqDatLibContent fromFile;
    EXPECT_EQ(LoadDatLibFile(dir.Windows("trashcfg.dat"), fromFile), c.loads);
    VqDatLibContent fromMemory;
    EXPECT_EQ(DecodeDatLibBytes(c.bytes, fromMemory), c.loads);
    // On success the buffer holds a NUL at index payloadLength, checked even in the length-0 case
    // where the text is empty.
    if (c.loads) {
      EXPECT_EQ(fromFile.Text(), c.text);
      EXPECT_EQ(fromMemory.Text(), c.text);
      ASSERT_NE(fromFile.payload, nullptr);
      EXPECT_EQ(fromFile.payload[fromFile.payloadLength], '\0');
    } else {
      // A refused file leaves the holder as a default one: no buffer and length 0.
      EXPECT_EQ(fromFile.payload, nullptr);
      EXPECT_EQ(fromFile.payloadLength, 0u);
    }
  }
  VqDatLibContent missing;
  EXPECT_FALSE(LoadDatLibFile(dir.Windows("absent.dat"), missing));
}

// A library that loads but whose XML is cut short, holds a NUL or broken UTF-8, or is no XML at all gives no groups
// and no rules, although TinyXML would keep the part it read.
class LibraryParseTest : public LeftoverFixture {};

TEST_F(LibraryParseTest, TextThatDoesNotParseWhollyGivesNoRules) {
  // A one-program library text that parses whole and yields rules; the other cases are built from
  // it.
  const std::string good = OneProgramLibrary("<os><execute><dir path=\"C:\\App\" wildcard=\"*\"/></execute></os>");
  // Keeps the text up to the first "valname", so the document ends unclosed.
  const auto cutInsideInstall = good.substr(0, good.find("valname"));
  // Replaces the first "Demo" with the given bytes, putting a chosen byte sequence into a value
  // while the rest stays well formed.
  auto renamed = [&good](const std::string& name) {
    std::string xml = good;
    return xml.replace(xml.find("Demo"), 4, name);
  };
  std::string withNul = good;
  // 7 is the length of "<softs>", so the NUL lands right after that tag.
  withNul.insert(withNul.find("<softs>") + 7, 1, '\0');
  struct Case {
    const char* name;
    std::string xml;
    bool rules;
  };
  const Case cases[] = {
      {"whole", good, true},
      {"cut inside the install checks", cutInsideInstall, false},
      {"NUL after <softs>", withNul, false},
      {"NUL after the root, more text behind it", good + std::string(1, '\0') + "<r>", false},
      {"a three-byte character cut short in a value", renamed("De\xE4\xB8"), false},
      {"an overlong '/' in a value", renamed("De\xC0\xAF"), false},
      {"a UTF-16 surrogate in a value", renamed("De\xED\xA0\x80"), false},
      {"a byte that starts no character", renamed("De\xFF"), false},
      {"proper UTF-8 in a value", renamed("De\xE4\xB8\xAD"), true},
      {"empty", "", false},
      {"not XML", "HLQV garbage", false},
      {"two roots", good + "<r/>", true},  // TinyXML reads the first root and stops without error
  };
  // Each case rewrites the library and reloads it; groups and rules must be both present or both
  // absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary(c.xml);
    const LeftoverLibrary library = LoadLeftoverLibrary(LeftoverLibraryPath());
    EXPECT_EQ(!library.groups.empty(), c.rules);
    EXPECT_EQ(!library.rules.empty(), c.rules);
  }
}

// The builder makes the demo library from its XML; it refuses XML that does not parse and leaves no file then.
TEST(TrashcfgBuilderTest, BuildsWhatTheLoaderReadsAndRefusesBrokenXml) {
  vztest::TempDir dir;
  const std::string out = dir.Host("trashcfg.dat");
  // Builder, source XML and output path, each single-quoted for the shell that std::system starts.
  const std::string command = std::string("'") + VZ_TRASHCFG_BUILDER + "' '" + VZ_DEMO_TRASHCFG_XML + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto built = vztest::ReadBytes(out);
  const auto xml = vztest::ReadBytes(VZ_DEMO_TRASHCFG_XML);
  ASSERT_TRUE(built && xml);
  VqDatLibContent content;
  // The built file must pass the loader's checks and decode back to the source XML byte for byte,
  // with key 0x5A.
  ASSERT_TRUE(DecodeDatLibBytes(*built, content));
  EXPECT_EQ(content.Text(), *xml);
  EXPECT_EQ(content.header.Key(), 0x5A);
  EXPECT_EQ(vztest::ReadBytes(VZ_DEMO_TRASHCFG), built);

  // Half of the XML does not parse, so the builder must exit nonzero and write nothing.
  vztest::WriteBytes(dir.Host("broken.xml"), xml->substr(0, xml->size() / 2));
  const std::string broken = std::string("'") + VZ_TRASHCFG_BUILDER + "' '" + dir.Host("broken.xml") + "' '" +
                             dir.Host("broken.dat") + "' 2>/dev/null";
  EXPECT_NE(std::system(broken.c_str()), 0);
  EXPECT_FALSE(vztest::Exists(dir.Host("broken.dat")));
}

}  // namespace
}  // namespace leftovers_test
