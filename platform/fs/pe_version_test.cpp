/*
 * Tests the PE version reader against synthetic images from PeBuilder and against programs built
 * by an external tool chain. PeBuilder puts the headers at fixed offsets and lays out its resource
 * section at the exported k* offsets. That lets the corruption cases overwrite one field each at
 * kResource plus a resource offset. The tests cover PE32 and PE32+, every truncated prefix,
 * targeted corruptions, reading through Windows paths in a temp directory, and comparing real
 * programs with the numbers parsed from their resource script.
 */
#include "platform/fs/pe_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "platform/fs/path_map.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::fs {
namespace {

// Builds a minimal PE image: headers, one ".rsrc" section, and a resource tree holding what the test asks for.
class PeBuilder {
 public:
  bool plus = false;                   // PE32+ instead of PE32
  bool iconTypeFirst = true;           // an RT_ICON type entry before RT_VERSION, as real programs have
  bool namedVersionEntry = false;      // the version resource named by a string instead of an id
  // The defaults, 0x00020003 and 0x00040005, are the values the file test expects.
  std::uint32_t versionMs = 0x00020003;
  std::uint32_t versionLs = 0x00040005;

  static constexpr std::uint32_t kPeOffset = 0x80;
  // The RVA differs from the file offset, so a reader that confused the two would fail.
  static constexpr std::uint32_t kResourceRva = 0x1000;
  static constexpr std::uint32_t kResourceFileOffset = 0x200;

  std::string Build() const {
    // The headers fill the first 0x200 zero bytes, and the resources are appended at that offset,
    // which the section header gives as its raw offset.
    std::string image(kResourceFileOffset, '\0');
    Put16(image, 0, 0x5A4D);
    Put32(image, 0x3C, kPeOffset);
    Put32(image, kPeOffset, 0x00004550);
    const std::uint32_t coff = kPeOffset + 4;
    // Both sizes hold the 16 directories written to the count field, and even for PE32+ the
    // 40-byte section header still ends below 0x200 (0x188 + 40 = 0x1B0).
    const std::uint16_t optionalSize = plus ? 240 : 224;
    Put16(image, coff, plus ? 0x8664 : 0x14C);
    Put16(image, coff + 2, 1);
    Put16(image, coff + 16, optionalSize);
    const std::uint32_t optional = coff + 20;
    Put16(image, optional, plus ? 0x20B : 0x10B);
    const std::uint32_t countField = optional + (plus ? 108 : 92);
    Put32(image, countField, 16);
    const std::string resources = Resources();
    // Same arithmetic as the reader: past the 4-byte count and two 8-byte entries, the resource
    // RVA and then its size.
    Put32(image, countField + 4 + 2 * 8, kResourceRva);
    Put32(image, countField + 4 + 2 * 8 + 4, static_cast<std::uint32_t>(resources.size()));
    const std::uint32_t section = optional + optionalSize;
    std::memcpy(&image[section], ".rsrc", 5);
    Put32(image, section + 8, static_cast<std::uint32_t>(resources.size()));
    Put32(image, section + 12, kResourceRva);
    Put32(image, section + 16, static_cast<std::uint32_t>(resources.size()));
    Put32(image, section + 20, kResourceFileOffset);
    return image + resources;
  }

  // Grows the string as needed, so Resources can write anywhere and the gaps stay zero.
  static void Put16(std::string& s, std::size_t at, std::uint32_t v) {
    if (s.size() < at + 2) s.resize(at + 2);
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  static void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
  }

  // Offsets inside the resource section, fixed so corruptions can aim at them.
  static constexpr std::uint32_t kNameDirectory = 0x20;
  static constexpr std::uint32_t kLanguageDirectory = 0x38;
  static constexpr std::uint32_t kDataEntry = 0x50;
  static constexpr std::uint32_t kVersionBlock = 0x60;
  static constexpr std::uint32_t kFixedInfo = kVersionBlock + 40;

 private:
  std::string Resources() const {
    std::string r;
    // Root: id entries only; RT_ICON (3) points at an empty directory so a wrong pick finds nothing.
    const std::uint32_t typeCount = iconTypeFirst ? 2 : 1;
    // The root has no named entries, only the id count at +14, and its entries start at 16.
    Put16(r, 14, typeCount);
    std::uint32_t entry = 16;
    if (iconTypeFirst) {
      Put32(r, entry, 3);
      Put32(r, entry + 4, 0x80000000u | 0xC0);
      entry += 8;
    }
    // With the icon entry first, the version entry sits at 24 and its target at 28, the offsets
    // the corruption cases overwrite.
    Put32(r, entry, 16);
    Put32(r, entry + 4, 0x80000000u | kNameDirectory);
    // Name level: one entry, by id or by a name string.
    Put16(r, kNameDirectory + (namedVersionEntry ? 12 : 14), 1);
    Put32(r, kNameDirectory + 16, namedVersionEntry ? (0x80000000u | 0xE0) : 1);
    Put32(r, kNameDirectory + 20, 0x80000000u | kLanguageDirectory);
    // Language level: 0x804, pointing at the data entry.
    Put16(r, kLanguageDirectory + 14, 1);
    // The target has no high bit, so it is the leaf the reader requires at the language level.
    Put32(r, kLanguageDirectory + 16, 0x804);
    Put32(r, kLanguageDirectory + 20, kDataEntry);
    // 40 bytes of header, key and padding, followed by the 52 fixed bytes.
    const std::uint32_t blockSize = 40 + 52;
    // The data entry holds an image RVA, 0x1000 + 0x60, not a resource offset.
    Put32(r, kDataEntry, kResourceRva + kVersionBlock);
    Put32(r, kDataEntry + 4, blockSize);
    // VS_VERSIONINFO with its key and padding, then VS_FIXEDFILEINFO.
    Put16(r, kVersionBlock, blockSize);
    Put16(r, kVersionBlock + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    // 15 characters and the NUL end at 6 + 32 = 38, and the reader rounds that up to 40, which is
    // kFixedInfo.
    for (std::size_t i = 0; i < 16; ++i) Put16(r, kVersionBlock + 6 + 2 * i, key[i]);
    Put32(r, kFixedInfo, 0xFEEF04BD);
    Put32(r, kFixedInfo + 4, 0x00010000);
    Put32(r, kFixedInfo + 8, versionMs);
    Put32(r, kFixedInfo + 12, versionLs);
    // Writing the last word makes the string long enough to hold all 52 fixed bytes.
    Put32(r, kFixedInfo + 48, 0);
    Put16(r, 0xC0 + 14, 0);  // the empty RT_ICON directory
    Put16(r, 0xE0, 3);       // the name string "VER"
    Put16(r, 0xE2, 'V');
    Put16(r, 0xE4, 'E');
    Put16(r, 0xE6, 'R');
    // The section's raw size and the directory size both come from this 0xF0 length.
    r.resize(0xF0);
    return r;
  }
};

// Resource offsets plus this value address fields of the built image.
constexpr std::uint32_t kResource = PeBuilder::kResourceFileOffset;

TEST(PeVersionTest, ReadsTheFixedFileVersion) {
  struct Case {
    const char* name;
    std::function<void(PeBuilder&)> shape;
  };
  const Case cases[] = {
      {"PE32", [](PeBuilder&) {}},
      {"PE32+", [](PeBuilder& b) { b.plus = true; }},
      {"version is the only type", [](PeBuilder& b) { b.iconTypeFirst = false; }},
      {"version named by a string", [](PeBuilder& b) { b.namedVersionEntry = true; }},
      {"large numbers", [](PeBuilder& b) { b.versionMs = 0xFFFF0001; b.versionLs = 0x80000000; }},
  };
  for (const auto& c : cases) {
    PeBuilder builder;
    c.shape(builder);
    // Starting at 1 shows that the call writes the outputs.
    std::uint32_t ms = 1;
    std::uint32_t ls = 1;
    EXPECT_TRUE(ParsePeFileVersion(builder.Build(), ms, ls)) << c.name;
    EXPECT_EQ(ms, builder.versionMs) << c.name;
    EXPECT_EQ(ls, builder.versionLs) << c.name;
  }
}

TEST(PeVersionTest, EveryTruncationFailsCleanly) {
  for (const bool plus : {false, true}) {
    PeBuilder builder;
    builder.plus = plus;
    const std::string image = builder.Build();
    // Each prefix that ends before the last byte of the file version must fail.
    for (std::size_t length = 0; length < kResource + PeBuilder::kFixedInfo + 16; ++length) {
      std::uint32_t ms = 1;
      std::uint32_t ls = 1;
      EXPECT_FALSE(ParsePeFileVersion(std::string_view(image).substr(0, length), ms, ls)) << length;
      // Zeros show that the failure path also clears the outputs.
      EXPECT_EQ(ms, 0u);
      EXPECT_EQ(ls, 0u);
    }
  }
}

TEST(PeVersionTest, CorruptedImagesGiveNothing) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> corrupt;
  };
  const Case cases[] = {
      {"no MZ", [](std::string& s) { s[0] = 'X'; }},
      {"PE header past the end", [](std::string& s) { PeBuilder::Put32(s, 0x3C, 0xFFFFFFF0); }},
      {"unknown optional header", [](std::string& s) { PeBuilder::Put16(s, PeBuilder::kPeOffset + 24, 0x999); }},
      {"section raw data past the end", [](std::string& s) { PeBuilder::Put32(s, 0x80 + 24 + 224 + 20, 0x7FFFFFF0); }},
      {"no version type", [](std::string& s) { PeBuilder::Put32(s, kResource + 24, 7); }},
      {"version type is a leaf", [](std::string& s) { PeBuilder::Put32(s, kResource + 28, PeBuilder::kDataEntry); }},
      {"type entries counted past the end",
       [](std::string& s) {
         // With 0xFFFF id entries and no type 16, the search runs to the end of the image and gets
         // nullopt.
         PeBuilder::Put16(s, kResource + 14, 0xFFFF);
         PeBuilder::Put32(s, kResource + 24, 7);
       }},
      {"language level is a directory",
       [](std::string& s) { PeBuilder::Put32(s, kResource + PeBuilder::kLanguageDirectory + 20, 0x80000000u); }},
      {"data outside every section",
       [](std::string& s) { PeBuilder::Put32(s, kResource + PeBuilder::kDataEntry, 0x50000); }},
      {"data size beyond the section",
       [](std::string& s) { PeBuilder::Put32(s, kResource + PeBuilder::kDataEntry + 4, 0x10000); }},
      {"no fixed part", [](std::string& s) { PeBuilder::Put16(s, kResource + PeBuilder::kVersionBlock + 2, 0); }},
      {"block shorter than its fixed part",
       [](std::string& s) { PeBuilder::Put16(s, kResource + PeBuilder::kVersionBlock, 60); }},
      {"key without its terminator",
       [](std::string& s) {
         // Every unit from the key to the block's 92-byte end becomes 'A', so no NUL is found
         // before end.
         for (std::uint32_t at = PeBuilder::kVersionBlock + 6; at < PeBuilder::kVersionBlock + 92; at += 2) {
           PeBuilder::Put16(s, kResource + at, 'A');
         }
       }},
      {"wrong signature", [](std::string& s) { PeBuilder::Put32(s, kResource + PeBuilder::kFixedInfo, 0xFEEF04BC); }},
  };
  for (const auto& c : cases) {
    std::string image = PeBuilder().Build();
    c.corrupt(image);
    std::uint32_t ms = 1;
    std::uint32_t ls = 1;
    EXPECT_FALSE(ParsePeFileVersion(image, ms, ls)) << c.name;
    EXPECT_EQ(ms + ls, 0u) << c.name;
  }
}

TEST(PeVersionTest, ReadsFromAFileByItsWindowsPath) {
  vztest::TempDir dir;
  // Written through the host path and read back through the Windows form of the same path.
  vztest::WriteBytes(dir.Host("setup.exe"), PeBuilder().Build());
  vztest::WriteBytes(dir.Host("readme.txt"), "not a program");
  std::uint32_t ms = 0;
  std::uint32_t ls = 0;
  EXPECT_TRUE(GetFileVersion(dir.Windows("setup.exe"), ms, ls));
  EXPECT_EQ(ms, 0x00020003u);
  EXPECT_EQ(ls, 0x00040005u);
  // A text file fails at the "MZ" check, and a missing one fails at File::Open.
  EXPECT_FALSE(GetFileVersion(dir.Windows("readme.txt"), ms, ls));
  EXPECT_EQ(ms + ls, 0u);
  EXPECT_FALSE(GetFileVersion(dir.Windows("missing.exe"), ms, ls));
}

// FILEVERSION and PRODUCTVERSION of a resource script, as the fixed part stores them.
std::optional<PeFixedVersion> VersionsInResourceScript(const std::string& script) {
  PeFixedVersion version;
  const auto read = [&script](const char* keyword, std::uint32_t& ms, std::uint32_t& ls) {
    const std::regex line(std::string("\\n") + keyword + R"(\s+(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))");
    std::smatch parts;
    if (!std::regex_search(script, parts, line)) return false;
    const auto part = [&parts](int i) { return static_cast<std::uint32_t>(std::stoul(parts[i].str())); };
    ms = part(1) << 16 | part(2);
    ls = part(3) << 16 | part(4);
    return true;
  };
  if (!read("FILEVERSION", version.fileMs, version.fileLs)) return std::nullopt;
  if (!read("PRODUCTVERSION", version.productMs, version.productLs)) return std::nullopt;
  return version;
}

// Programs built from testdata/versioned_program.rc by the MinGW-w64 tool chains found at configure time, 32-bit
// (PE32) and 64-bit (PE32+): the reader and the image cannot share one misunderstanding of the format.
TEST(PeVersionTest, ReadsProgramsBuiltByAWindowsToolChain) {
  // A list of program paths separated by '|', empty when none were built.
  const std::string programs = VZ_WINDOWS_TEST_PROGRAMS;
  if (programs.empty()) GTEST_SKIP() << "no MinGW-w64 tool chain (Debian's mingw-w64) was found when configuring";
  const auto script = vztest::ReadBytes(VZ_WINDOWS_TEST_PROGRAM_RC);
  ASSERT_TRUE(script);
  const auto expected = VersionsInResourceScript(*script);
  ASSERT_TRUE(expected);
  std::istringstream list(programs);
  // Each program must give the same four words through the fixed reader and the file-version
  // reader.
  for (std::string program; std::getline(list, program, '|');) {
    ASSERT_TRUE(vztest::Exists(program)) << program;
    PeFixedVersion version;
    EXPECT_TRUE(GetFileFixedVersion(FromHostPath(program), version)) << program;
    EXPECT_EQ(version.fileMs, expected->fileMs) << program;
    EXPECT_EQ(version.fileLs, expected->fileLs) << program;
    EXPECT_EQ(version.productMs, expected->productMs) << program;
    EXPECT_EQ(version.productLs, expected->productLs) << program;
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
    EXPECT_TRUE(GetFileVersion(FromHostPath(program), ms, ls)) << program;
    EXPECT_EQ(ms, expected->fileMs) << program;
    EXPECT_EQ(ls, expected->fileLs) << program;
  }
}

}  // namespace
}  // namespace platform::fs
