/*
 * Table tests for the text helpers. The size table runs twice, the second time under a locale
 * whose decimal separator is a comma, to show that FormatSizeText's output does not depend on the
 * locale.
 */
#include "foundation/helpers/text_helpers.h"

#include <gtest/gtest.h>

#include "testing/comma_decimal_locale.h"

namespace {

using Pieces = std::vector<std::wstring>;

TEST(Trim, RemovesTheSixBlanksFromBothEndsOnly) {
  struct Row {
    std::wstring in, out;
  };
  const Row rows[] = {
      {L" \t\n\v\f\rx y\r\f\v\n\t ", L"x y"},
      {L" \t\r\n", L""},
      {L"", L""},
      {L"\u3000x\u00A0", L"\u3000x\u00A0"},  // wider blanks are text
  };
  for (const Row& row : rows) {
    std::wstring wide = row.in;
    Trim(wide);
    EXPECT_EQ(wide, row.out);
  }
  std::string narrow = "\t a b \n";
  Trim(narrow);
  EXPECT_EQ(narrow, "a b");
}

TEST(SplitAndTrim, KeepsPiecesEndingAtASeparatorAndTheLastOnlyWhenItCounts) {
  struct Row {
    std::wstring text;
    wchar_t separator;
    Pieces pieces;
  };
  // " , " gives two empty pieces. The one before ',' is kept because it ends at a separator, and
  // the trimmed last one because a piece is already kept.
  const Row rows[] = {
      {L" x ; ;y", L';', {L"x", L"", L"y"}},
      {L"a, b,", L',', {L"a", L"b", L""}},
      {L",", L',', {L"", L""}},
      {L"", L',', {}},
      {L"  ", L',', {}},
      {L"solo", L',', {L"solo"}},
      {L" , ", L',', {L"", L""}},
  };
  // Streaming the text length identifies the failing row in the message.
  for (const Row& row : rows) EXPECT_EQ(SplitAndTrim(row.text, row.separator), row.pieces) << row.text.size();
  EXPECT_EQ(SplitBySemicolon(" x ; ;y"), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_TRUE(SplitBySemicolon(" ").empty());
}

TEST(SplitByDelimiters, GivesOnlyNonEmptyRuns) {
  EXPECT_EQ(SplitByDelimiters(L",,a,;b;;c,", L",;"), (Pieces{L"a", L"b", L"c"}));
  EXPECT_EQ(SplitByDelimiters(L"abc", L","), (Pieces{L"abc"}));
  EXPECT_TRUE(SplitByDelimiters(L",;,", L",;").empty());
}

TEST(AnsiConversion, UsesCodePage936WithQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87\xE2\x82\xAC"), "\xD6\xD0\xCE\xC4\x80");
  // A character that the ANSI code page lacks turns into a single '?'.
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(WideToAnsi(L"\u00E9"), "\xA8\xA6");
}

TEST(UrlEncode, KeepsOnlyAsciiLettersAndDigits) {
  EXPECT_EQ(UrlEncode("a b/\xE9"), "a+b%2F%E9");
  // '-', '.', '_' and '~' are encoded too, since only ASCII letters and digits pass through
  // unchanged.
  EXPECT_EQ(UrlEncode("Az09-._~"), "Az09%2D%2E%5F%7E");
  EXPECT_EQ(UrlEncode("\t\n\v\f\r"), "+++++");
  EXPECT_EQ(UrlEncode("k=v&x"), "k%3Dv%26x");
  EXPECT_EQ(UrlEncode(std::string("\0\xFF", 2)), "%00%FF");
}

struct SizeRow {
  std::uint64_t bytes;
  std::wstring text;
};

// Worked values: 999999 bytes is 976.56 KB, rounded up to 977KB. 5368709120 bytes is exactly 5 GB
// and keeps its tenth because it is below 100 units. 1099511627776 bytes stays in GB, the largest
// unit, as 1024GB.
const SizeRow kSizeRows[] = {
    {0, L"0KB"},
    {1, L"1B"},
    {999, L"999B"},
    {1000, L"0.9KB"},
    {1536, L"1.5KB"},
    {102399, L"99.9KB"},
    {102400, L"100KB"},
    {153907, L"151KB"},  // 150.3 units round up
    {999999, L"977KB"},
    {1000000, L"0.9MB"},
    {157286400, L"150MB"},
    {1000000000, L"0.9GB"},
    {5368709120ull, L"5.0GB"},
    {1099511627776ull, L"1024GB"},
};

TEST(FormatSizeText, ChoosesUnitsByDecimalThresholdsAndDividesByPowersOf1024) {
  for (const SizeRow& row : kSizeRows) EXPECT_EQ(FormatSizeText(row.bytes), row.text) << row.bytes;
}

TEST(FormatSizeText, WritesTheSameUnderACommaDecimalLocale) {
  vztest::ScopedCommaDecimalLocale locale;
  // ASSERT makes a machine that cannot set the locale fail with the reason, instead of passing
  // without the check.
  ASSERT_TRUE(locale.Active()) << locale.Problem();
  for (const SizeRow& row : kSizeRows) EXPECT_EQ(FormatSizeText(row.bytes), row.text) << row.bytes;
}

}  // namespace
