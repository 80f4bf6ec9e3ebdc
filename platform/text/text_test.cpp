#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Utf8, RoundTripsAndReplacesInvalidInput) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87", L"中文"},
      {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"a\xFF" "b", L"a\xFFFD" L"b"},                 // a byte that starts nothing
      {"\xE4\xB8", L"\xFFFD"},                          // truncated at the end
      {"\xE4\xB8" "x", L"\xFFFD" L"x"},                 // truncated before ASCII
      {"\xC0\xAF", L"\xFFFD\xFFFD"},                    // overlong
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},          // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
  }
  EXPECT_EQ(WideToUtf8(L"中文"), "\xE4\xB8\xAD\xE6\x96\x87");
  // A stored surrogate pair is one code point; a lone one is replaced.
  EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xD83D), L'x'}), "\xEF\xBF\xBDx");
}

TEST(Ansi, UsesCodePage936AndNeverFails) {
  struct Case {
    std::wstring wide;
    std::string ansi;
  };
  const Case cases[] = {
      {L"中文", "\xD6\xD0\xCE\xC4"},
      {L"\u20AC", "\x80"},
      {L"é", "\xA8\xA6"},
      {L"abc", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
  }
  EXPECT_EQ(WideToAnsi(std::wstring(1, static_cast<wchar_t>(0x1F600))), "?");
  EXPECT_EQ(WideToAnsi(L"a\u0E01b"), "a?b");  // Thai is not in GBK
  EXPECT_EQ(AnsiToWide("a\xFF" "b"), L"a?b");
  EXPECT_EQ(AnsiToWide("\xD6"), L"?");  // lead byte at the end
}

TEST(Utf16, PairsAndOrder) {
  const std::wstring smile(1, static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(WideToUtf16(smile), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83D, 0xDE00}), smile);
  EXPECT_EQ(Utf16ToWide(std::u16string{0xD83D}), std::wstring(1, static_cast<wchar_t>(0xD83D)));
  EXPECT_EQ(Utf16Length(L"a" + smile), 3u);
  EXPECT_EQ(WideToUtf16LeBytes(L"A中"), std::string("A\0\x2D\x4E", 4));
  EXPECT_EQ(Utf16LeBytesToWide(std::string("A\0\x2D\x4E", 4)), L"A中");
  // UTF-16 order puts U+FFFD after a supplementary character; code point order would not.
  EXPECT_LT(CompareUtf16(smile, L"\uFFFD"), 0);
  EXPECT_LT(CompareUtf16(L"a", L"b"), 0);
  EXPECT_LT(CompareUtf16(L"a", L"ab"), 0);
  EXPECT_EQ(CompareUtf16(L"ab", L"ab"), 0);
  // A lone high surrogate meets the pair that starts with it: the units after it decide.
  const std::wstring loneHigh(1, static_cast<wchar_t>(0xD83D));
  EXPECT_LT(CompareUtf16(smile, loneHigh + L"\uE000"), 0);
  EXPECT_GT(CompareUtf16(smile, loneHigh + L"A"), 0);
  EXPECT_GT(CompareUtf16(smile, loneHigh), 0);
  EXPECT_EQ(CompareUtf16(loneHigh + std::wstring(1, static_cast<wchar_t>(0xDE00)), smile), 0);
}

TEST(NoCase, FoldsBeyondAscii) {
  EXPECT_TRUE(EqualsNoCase(L"Zedarov", L"zEDAROV"));
  EXPECT_TRUE(EqualsNoCase(L"ÉCOLE", L"école"));
  EXPECT_FALSE(EqualsNoCase(L"a", L"ab"));
  EXPECT_LT(CompareNoCase(L"apple", L"Banana"), 0);
  EXPECT_EQ(ToLower(L"ABC中"), L"abc中");
}

}  // namespace
}  // namespace platform::text
