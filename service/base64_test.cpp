#include "service/base64.h"

#include <gtest/gtest.h>

#include "service/checksums.h"

namespace service {
namespace {

TEST(Base64, EncodesWithPaddingAndOptionalLineBreaks) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("A"), "QQ==");
  EXPECT_EQ(Base64Encode("AB"), "QUI=");
  EXPECT_EQ(Base64Encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
  const std::string bytes(57 * 2 + 3, 'x');  // 57 bytes make one 76-character line
  const std::string wrapped = Base64EncodeString(bytes);
  EXPECT_EQ(wrapped.find("\r\n"), 76u);
  EXPECT_EQ(wrapped.find("\r\n", 78), 78u + 76);
  EXPECT_EQ(wrapped.size(), 4u * 39 + 4);  // two breaks, none after the last line
  EXPECT_EQ(Base64EncodeString(std::string(57, 'x')).find('\r'), std::string::npos);
}

TEST(Base64, DecodeStopsWhereTheGroupRuleSays) {
  const std::pair<std::string, std::string> cases[] = {
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QUJD", "ABC"},
      {"QUJDQUI=QUJD", "ABCAB"},  // padding in the fourth place ends the output
      {"QUJDQQ==QUJD", "ABCA"},   // padding in the third place
      {"QUJDQ*JD", "ABC"},        // a stray character in the second place: nothing of that group
      {"QUJDQU", "ABCA"},         // a tail of two characters
      {"QUJDQUJ", "ABCAB"},       // a tail of three
      {"QUJDQ", "ABC"},           // a single one gives nothing
      {"QUJD\r\nQUJD", "ABC"},    // line breaks are not skipped
      {"", ""},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(Base64Decode(text), bytes) << text;
  }
}

TEST(Base64, WideDecodeSkipsLineBreaks) {
  EXPECT_EQ(Base64DecodeWide(L"QUJD\r\nQUI=QUJD"), "ABCAB");
  EXPECT_EQ(Base64DecodeWide(L"QU\nJDQQ=="), "ABCA");
  EXPECT_EQ(Base64DecodeWide(L"QUJ\u4E2DD"), "ABC");
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutSearchingTheReplacement) {
  struct Case {
    std::string text, search, replacement, expected;
  };
  const Case cases[] = {
      {"a+b+c", "+", "%2B", "a%2Bb%2Bc"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abab", "ab", "", ""},
      {"xyz", "", "q", "xyz"},
      {"aaaa", "aa", "a", "aa"},
  };
  for (auto c : cases) {
    ReplaceAll(c.text, c.search, c.replacement);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(Checksums, MatchTheStandardCheckValues) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(Crc16Xmodem(""), 0);
}

TEST(Checksums, ScrambleIsItsOwnInverse) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  std::string scrambled = all;
  ScrambleBytes(scrambled);
  EXPECT_EQ(static_cast<unsigned char>(scrambled[0x12]), 0xDE);
  EXPECT_EQ(static_cast<unsigned char>(scrambled[0xDE]), 0x12);
  EXPECT_EQ(scrambled['-'], '-');
  ScrambleBytes(scrambled);
  EXPECT_EQ(scrambled, all);
}

}  // namespace
}  // namespace service
