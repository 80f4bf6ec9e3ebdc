/*
 * Tests the parser and the writer through Document. One table lists texts that parse, with the
 * root's kind and the text written back. Another lists texts that fail, with the error code, line
 * and column left in LastError. Writer tests cover decimals against printf and under a
 * comma-decimal locale, escapes in strings and keys, integer widths, and a round trip. Every test
 * builds fresh documents, so only the process locale, restored by its scoped helper, is shared.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/vqjson/vqjson.h"
#include "testing/comma_decimal_locale.h"

namespace VqJsonEx {
namespace {

// An object whose member "a" holds arrays nested `depth` deep: {"a":[[...]]}.
std::wstring Nested(int depth) {
  // Nested(511) holds 512 containers in all (the object and 511 arrays), the most kMaxDepth
  // allows; Nested(512) is one too many.
  return L"{\"a\":" + std::wstring(depth, L'[') + std::wstring(depth, L']') + L"}";
}

struct ParseCase {
  std::wstring text;
  ValueKind rootKind;  // None: the parse fails
  std::wstring written;
};

class ParseOkTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseOkTest, RootKindAndWrittenText) {
  const ParseCase& c = GetParam();
  Document document;
  // The code is printed so that a failing row shows which error stopped the parse.
  ASSERT_TRUE(document.Parse(c.text)) << "code " << static_cast<int>(document.LastError().code);
  EXPECT_EQ(document.GetKind(), c.rootKind);
  EXPECT_EQ(document.ToString(), c.written);
}

// A bare number at the root is read as a 64-bit integer, so "1.5" stops at the point and writes 1,
// while inside a container it is a decimal written with six fractional digits. Text after a
// complete root, including an embedded L'\0', is ignored. "1." with 258 zeros is a run of exactly
// 260 characters and still converts. Lone surrogates stay single units, while an escape and a raw
// unit that form a pair join.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseOkTest,
    testing::Values(
        ParseCase{L"[]", ValueKind::Array, L"[]"}, ParseCase{L"{}", ValueKind::Object, L"{}"},
        ParseCase{L"[ ]", ValueKind::Array, L"[]"},
        ParseCase{L" \t\r\n{ \"a\" : [ 1 , true , false , null , \"x\" ] } ", ValueKind::Object,
                  L"{\"a\":[1,true,false,null,\"x\"]}"},
        // Roots: first success wins, text after the value is ignored, blanks only before strings and containers.
        ParseCase{L" \"x\"", ValueKind::String, L"\"x\""}, ParseCase{L"truex", ValueKind::Bool, L"true"},
        ParseCase{L"true, false", ValueKind::Bool, L"true"}, ParseCase{L"123abc", ValueKind::LongLong, L"123"},
        ParseCase{L"1.5", ValueKind::LongLong, L"1"}, ParseCase{L"-7", ValueKind::LongLong, L"-7"},
        ParseCase{L"[1] trailing", ValueKind::Array, L"[1]"},
        ParseCase{std::wstring(L"[1]\0{", 5), ValueKind::Array, L"[1]"},
        // Members: duplicates keep the last value, output in key order.
        ParseCase{L"{\"a\":1,\"a\":2}", ValueKind::Object, L"{\"a\":2}"},
        ParseCase{L"{\"b\":1,\"a\":2,\"b\":3,\"a\":{},\"c\":5,\"a\":4}", ValueKind::Object,
                  L"{\"a\":4,\"b\":3,\"c\":5}"},
        ParseCase{L"{\"b\":{\"y\":1,\"x\":2},\"a\":[]}", ValueKind::Object, L"{\"a\":[],\"b\":{\"x\":2,\"y\":1}}"},
        // Numbers: 64-bit wrap, decimals without exponent.
        ParseCase{L"[-9223372036854775808,9223372036854775807]", ValueKind::Array,
                  L"[-9223372036854775808,9223372036854775807]"},
        ParseCase{L"[18446744073709551617,-0]", ValueKind::Array, L"[1,0]"},
        ParseCase{L"{\"a\":1.5}", ValueKind::Object, L"{\"a\":1.500000}"},
        ParseCase{L"[-.5,1.,-0.0,-.]", ValueKind::Array, L"[-0.500000,1.000000,-0.000000,-0.000000]"},
        ParseCase{L"[1." + std::wstring(258, L'0') + L"]", ValueKind::Array, L"[1.000000]"},
        // Strings: escapes, raw control characters kept, UTF-16 pairs joined, lone surrogates kept.
        ParseCase{L"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\\u00E9\\u4e2d\"]", ValueKind::Array,
                  L"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\\u00e9\x4E2D\"]"},
        ParseCase{L"[\"a\x01\tb\"]", ValueKind::Array, L"[\"a\\u0001\\tb\"]"},
        ParseCase{L"[\"\\ud83d\\uDE00\"]", ValueKind::Array, L"[\"\x1F600\"]"},
        ParseCase{L"[\"\\ud83d\xDE00\",\"\xD83D\\ude00\"]", ValueKind::Array, L"[\"\x1F600\",\"\x1F600\"]"},
        ParseCase{L"[\"\\ud800x\",\"\\udc00\",\"\\ude00\\ud83d\"]", ValueKind::Array,
                  L"[\"\xD800x\",\"\xDC00\",\"\xDE00\xD83D\"]"},
        ParseCase{L"{\"\\ud83d\\ude00\":1,\"\x1F600\":2}", ValueKind::Object, L"{\"\x1F600\":2}"},
        // Nesting up to the depth limit reads.
        ParseCase{Nested(511), ValueKind::Object, Nested(511)}));

struct ErrorCase {
  std::wstring text;
  ErrorCode code;
  int line;
  int column;
};

class ParseErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, CodeLineAndColumn) {
  const ErrorCase& c = GetParam();
  Document document;
  // The document first holds [1], so a failed parse must also drop the earlier root: its kind and
  // text are checked to be None and empty afterwards.
  document.Parse(L"[1]");
  EXPECT_FALSE(document.Parse(c.text));
  EXPECT_EQ(document.GetKind(), ValueKind::None);
  EXPECT_EQ(document.ToString(), L"");
  EXPECT_EQ(document.LastError().code, c.code);
  EXPECT_EQ(document.LastError().line, c.line);
  EXPECT_EQ(document.LastError().column, c.column);
}

// A '-' that ends the text is BadNumber at its own column 6. In "-}" no digit follows, so the
// object reports BadValue at 6. In "1e5" the integer stops at 'e', column 7, where neither ',' nor
// '}' follows. In [1,] the missing item after the comma is BadValue at column 9.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseErrorTest,
    testing::Values(
        // A root that is not an object reports the object attempt: code 1 at the first non-blank character.
        ErrorCase{L"", ErrorCode::ExpectObjectOpen, 1, 1}, ErrorCase{L" true", ErrorCode::ExpectObjectOpen, 1, 2},
        ErrorCase{L"\n  null", ErrorCode::ExpectObjectOpen, 2, 3}, ErrorCase{L"-", ErrorCode::ExpectObjectOpen, 1, 1},
        ErrorCase{L"\"abc", ErrorCode::ExpectObjectOpen, 1, 1}, ErrorCase{L"[", ErrorCode::ExpectObjectOpen, 1, 1},
        ErrorCase{L"{", ErrorCode::ExpectObjectOpen, 1, 1}, ErrorCase{L"nul", ErrorCode::ExpectObjectOpen, 1, 1},
        ErrorCase{L"{\"a\":{", ErrorCode::ExpectObjectOpen, 1, 6},
        ErrorCase{L"{\"a\":[", ErrorCode::ExpectArrayOpen, 1, 6},
        ErrorCase{L"{\"a\":1,}", ErrorCode::ExpectStringOpen, 1, 8},
        ErrorCase{L"{\"a\":1,\n  x}", ErrorCode::ExpectStringOpen, 2, 3},
        ErrorCase{L"{1:2}", ErrorCode::ExpectStringOpen, 1, 2},
        ErrorCase{L"{\"a\":\"abc", ErrorCode::UnterminatedString, 1, 10},
        ErrorCase{L"{\"a\":\"abc\\", ErrorCode::UnterminatedString, 1, 11},
        ErrorCase{L"{\"a\":-", ErrorCode::BadNumber, 1, 6},
        ErrorCase{L"{\"a\":1.5.2}", ErrorCode::BadNumber, 1, 11},
        ErrorCase{L"{\"a\":1." + std::wstring(259, L'0') + L"}", ErrorCode::BadNumber, 1, 267},
        ErrorCase{L"{\"a\" 1}", ErrorCode::ExpectColon, 1, 6}, ErrorCase{L"{\"a\"", ErrorCode::ExpectColon, 1, 5},
        ErrorCase{L"{\"a\":1e5}", ErrorCode::ExpectCommaOrClose, 1, 7},
        ErrorCase{L"{\"a\":[1 2]}", ErrorCode::ExpectCommaOrClose, 1, 9},
        ErrorCase{L"{\"a\":1", ErrorCode::ExpectCommaOrClose, 1, 7},
        ErrorCase{std::wstring(L"{\"a\":1\0}", 8), ErrorCode::ExpectCommaOrClose, 1, 7},
        ErrorCase{L"{\"a\":\"\\q\"}", ErrorCode::BadEscape, 1, 8},
        ErrorCase{L"{\"a\":\"\\u12\"}", ErrorCode::BadEscape, 1, 8},
        ErrorCase{L"{\"a\":\"\\u12", ErrorCode::BadEscape, 1, 8},
        ErrorCase{L"{\"a\":\"\\u0000\"}", ErrorCode::BadEscape, 1, 8},
        ErrorCase{L"{\"a\":-}", ErrorCode::BadValue, 1, 6}, ErrorCase{L"{\"a\":[1,]}", ErrorCode::BadValue, 1, 9},
        ErrorCase{L"{\"a\":[nul]}", ErrorCode::BadValue, 1, 7}, ErrorCase{L"{\"a\":.5}", ErrorCode::BadValue, 1, 6},
        ErrorCase{L"{\"a\":}", ErrorCode::BadValue, 1, 6}, ErrorCase{L"{\"a\":", ErrorCode::BadValue, 1, 6},
        ErrorCase{L"{\"a\":[tru]}", ErrorCode::BadValue, 1, 7},
        // One container too deep fails at its bracket; a deep text never exhausts the stack.
        ErrorCase{Nested(512), ErrorCode::BadValue, 1, 517},
        ErrorCase{L"{\"a\":" + std::wstring(100000, L'['), ErrorCode::BadValue, 1, 517},
        ErrorCase{L"{\"a\":\"", ErrorCode::ExpectStringOpen, 1, 6},
        // Columns count UTF-16 units: U+1F600 takes two, CR one.
        ErrorCase{L"{\"\x1F600\":x}", ErrorCode::BadValue, 1, 7},
        ErrorCase{L"{\r\n\"\x1F600\x4E2D\":x}", ErrorCode::BadValue, 2, 7}));

// The writer's "%lf" must be the C library's, digit for digit.
TEST(WriterTest, DecimalsMatchPrintf) {
  // printf with "%lf" on wcstod of the same text sets the expected digits. Values at the rounding
  // edge of the sixth decimal, such as 0.0000005 and -99.9999995, show any difference in the
  // parsed binary value or in the rounding.
  const std::vector<std::wstring> numbers = {L"0.5", L"2.675", L"1.0000005", L"0.0000005", L"0.0000015",
                                             L"123456789012345678901234567890.5", L"-99.9999995"};
  for (const std::wstring& number : numbers) {
    Document document;
    ASSERT_TRUE(document.Parse(L"[" + number + L"]"));
    char expected[512];
    std::snprintf(expected, sizeof expected, "%lf", std::wcstod(number.c_str(), nullptr));
    const std::string narrow(expected);
    EXPECT_EQ(document.ToString(), L"[" + std::wstring(narrow.begin(), narrow.end()) + L"]") << number.c_str();
  }
}

// Decimals read and write with a point whatever the process locale says: a window toolkit may adopt one that
// writes a comma.
TEST(WriterTest, DecimalsReadAndWriteTheSameUnderACommaDecimalLocale) {
  const std::wstring text = L"[0.5,-2.675,1.,-.5,0.0000015,123456789012345678901234567890.5]";
  Document inClassicLocale;
  ASSERT_TRUE(inClassicLocale.Parse(text));
  const std::wstring expected = inClassicLocale.ToString();
  // The reference text has to contain points, so two runs that both wrote commas could not pass as
  // agreeing.
  ASSERT_EQ(expected.substr(0, 22), L"[0.500000,-2.675000,1.");

  // The test stops here when the comma locale could not be set, printing the reason Problem()
  // gives.
  vztest::ScopedCommaDecimalLocale locale;
  ASSERT_TRUE(locale.Active()) << locale.Problem();
  Document document;
  ASSERT_TRUE(document.Parse(text));
  EXPECT_EQ(document.ToString(), expected);
}

TEST(WriterTest, EscapesOfBuiltStrings) {
  struct Case {
    std::wstring text;
    std::wstring written;
  };
  const Case cases[] = {
      {L"\"\\/\b\f\n\r\t", L"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""},
      {L"\x01\x1F\x7F\xE9\xFF", L"\"\\u0001\\u001f\\u007f\\u00e9\\u00ff\""},
      {L" ~\x100\x4E2D\xD800\x1F600'<>\x2028", L"\" ~\x100\x4E2D\xD800\x1F600'<>\x2028\""},
      {std::wstring(L"ab\0cd", 5), L"\"ab\""},
      {L"", L"\"\""},
  };
  for (const Case& c : cases) {
    Document document;
    document.MakeRootArray();
    // Element(0) pads the empty root array with one null, which SetString then replaces.
    Handle(document).Element(0).SetString(c.text);
    EXPECT_EQ(Handle(document).Element(0).ToString(), c.written);
    // Keys take the same escapes.
    Document keyed;
    keyed.Member(c.text).SetInt(1);
    EXPECT_EQ(keyed.ToString(), L"{" + c.written + L":1}");
  }
}

TEST(WriterTest, IntegersOfBothWidths) {
  Document document;
  // INT32_MIN, whose magnitude does not fit in 32 bits, must still write as -2147483648.
  document.Member(L"min").SetInt(INT32_MIN);
  document.Member(L"neg").SetInt(-1);
  document.Member(L"zero").SetInt(0);
  EXPECT_EQ(document.ToString(), L"{\"min\":-2147483648,\"neg\":-1,\"zero\":0}");
}

// Written text reads back to the same tree, Chinese text and escapes included.
TEST(WriterTest, RoundTripOfRecord) {
  const std::wstring written =
      L"{\"list\":[{\"id\":1024,\"name\":\"微信\",\"size\":1.250000,\"url\":\"https:\\/\\/x.cn\\/a?b=1\"},"
      L"{\"flags\":[true,false,null],\"id\":-3,\"name\":\"\\u00e9\\t\\\"q\\\"\"}],\"total\":2}";
  Document first;
  ASSERT_TRUE(first.Parse(written));
  EXPECT_EQ(first.ToString(), written);
  Document second;
  ASSERT_TRUE(second.Parse(first.ToString()));
  EXPECT_EQ(second.ToString(), written);
}

}  // namespace
}  // namespace VqJsonEx
