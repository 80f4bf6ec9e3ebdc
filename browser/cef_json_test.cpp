/*
 * Tests the JSON reader and writer together. Most cases parse text and write it back, comparing
 * the output with the expected compact text. The same table of rows is run again under a
 * comma-decimal locale. Further tests check which inputs are refused, how numbers map to int or
 * double, how wide strings cross the conversion, and how the writer escapes text and writes each
 * kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "browser/cef_list_value.h"
#include "testing/comma_decimal_locale.h"

namespace {

// Text that fails to parse becomes "<error>", so a bad row shows up as a readable mismatch instead
// of a crash on null.
std::string Rewrite(const std::string& json) {
  auto value = CefParseJSON(json.data(), json.size(), JSON_PARSER_RFC);
  return value ? CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString() : "<error>";
}

struct RewriteRow {
  std::string in, out;
};

// "1E2" gives "100.0": a number with an exponent is read as a double, and the writer keeps its
// ".0". "3000000000" lies past INT32_MAX, so it also becomes a double. A leading byte-order mark
// is skipped. Nesting 200 deep is still accepted, while 201 is refused in the next test.
const RewriteRow kRewriteRows[] = {
    {R"({"b":1, "a":true})", R"({"a":true,"b":1})"},
    {R"( [1, 2] )", "[1,2]"},
    {R"("")", R"("")"},
    {"null", "null"},
    {"-0", "0"},
    {"12.0", "12.0"},
    {"1E2", "100.0"},
    {"0.5e-3", "0.0005"},
    {"1e300", "1e+300"},
    {"2147483647", "2147483647"},
    {"-2147483648", "-2147483648"},
    {"3000000000", "3000000000.0"},
    {"-2147483649", "-2147483649.0"},
    {R"({"a":1,"a":2})", R"({"a":2})"},
    {R"({"x":{"z":[{}],"y":null}})", R"({"x":{"y":null,"z":[{}]}})"},
    {R"("\ud83d\ude00\u00e9\/")", "\"\xF0\x9F\x98\x80\xC3\xA9/\""},
    {"\xEF\xBB\xBF{}", "{}"},
    {"-1.25", "-1.25"},
    {std::string(200, '[') + "1" + std::string(200, ']'), std::string(200, '[') + "1" + std::string(200, ']')},
};

TEST(CefParseJSON, AcceptsRfcTextAndWritesItBackCompactWithSortedKeys) {
  for (const RewriteRow& row : kRewriteRows) EXPECT_EQ(Rewrite(row.in), row.out) << row.in;
}

// A window toolkit may put the process in a locale whose decimal separator is a comma; numbers must read and
// write as they do in the C locale all the same.
TEST(CefParseJSON, ReadsAndWritesNumbersTheSameUnderACommaDecimalLocale) {
  vztest::ScopedCommaDecimalLocale locale;
  ASSERT_TRUE(locale.Active()) << locale.Problem();
  for (const RewriteRow& row : kRewriteRows) EXPECT_EQ(Rewrite(row.in), row.out) << row.in;
}

// The rows include empty and blank text, leftovers after the value, non-RFC numbers, a raw tab,
// invalid UTF-8 including an encoded surrogate, unpaired surrogate escapes, and nesting one level
// past the limit.
TEST(CefParseJSON, RefusesWhatRfcForbids) {
  const std::string rows[] = {
      "",
      "   ",
      R"({"a":1,})",
      "[1,]",
      R"({"a":1}/*c*/)",
      "// c\n{}",
      R"({"a":1} x)",
      "{} {}",
      std::string("{}\0{}", 5),  // jsoncpp stops reading at a NUL
      "01",
      "1.",
      "-",
      "+1",
      ".5",
      "1e",
      "NaN",
      "Infinity",
      "'a'",
      "{a:1}",
      "\"a\tb\"",
      "\"\xFF\"",
      "\"\xED\xA0\x80\"",
      R"("\udc00")",        // a low surrogate alone
      R"("\ud800")",        // a high surrogate alone
      R"("\ud800\u0041")",  // a high surrogate paired with a plain character
      R"("\ud800\ud800")",
      R"({"\udc00":1})",
      std::string(201, '[') + std::string(201, ']'),
  };
  for (const std::string& text : rows) {
    EXPECT_EQ(CefParseJSON(text.data(), text.size(), JSON_PARSER_RFC), nullptr) << text;
  }
}

// GetInt converts nothing: a double, even 12.0, a numeric string and a bool all read as 0.
TEST(CefParseJSON, IntegersOutsideInt32AndFractionsAreDoubles) {
  auto value = CefParseJSON(CefString(L"{\"id\":3000000000,\"a\":12.0,\"b\":12,\"s\":\"12\",\"t\":true}"),
                            JSON_PARSER_RFC);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->GetType(), VTYPE_DICTIONARY);
  auto d = value->GetDictionary();
  EXPECT_EQ(d->GetType(L"id"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetDouble(L"id"), 3000000000.0);
  EXPECT_EQ(d->GetInt(L"id"), 0);
  EXPECT_EQ(d->GetInt(L"a"), 0);
  EXPECT_EQ(d->GetInt(L"b"), 12);
  EXPECT_EQ(d->GetInt(L"s"), 0);
  EXPECT_EQ(d->GetInt(L"t"), 0);
}

// A character outside the Basic Multilingual Plane must survive the wide-to-UTF-8 conversion on
// the way in and come back whole.
TEST(CefParseJSON, WideInputKeepsCharactersBeyondTheBasicPlane) {
  auto value = CefParseJSON(CefString(L"[\"\U0001F600中\"]"), JSON_PARSER_RFC);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetList()->GetString(0), L"\U0001F600中");
}

TEST(CefWriteJSON, EscapesQuotesControlsAndScriptBreakers) {
  auto d = CefDictionaryValue::Create();
  d->SetString(L"s", std::wstring(L"q\"b\\/\b\f\n\r\t\x01\x1F<\u2028\u2029é中") + L'\0' + L"z");
  EXPECT_EQ(CefWriteJSON(CefParseJSON(CefWriteJSON(
                                          [&] {
                                            auto v = CefValue::Create();
                                            v->SetDictionary(d);
                                            return v;
                                          }(),
                                          JSON_WRITER_DEFAULT),
                                      JSON_PARSER_RFC),
                         JSON_WRITER_DEFAULT)
                .ToString(),
            "{\"s\":\"q\\\"b\\\\/\\b\\f\\n\\r\\t\\u0001\\u001F\\u003C\\u2028\\u2029\xC3\xA9\xE4\xB8\xAD\\u0000z\"}");
}

// -1.0 keeps its ".0" so it reads back as a double, infinity is written as null, and a null
// pointer writes the empty string.
TEST(CefWriteJSON, WritesEveryKindAndNothingForNoValue) {
  auto list = CefListValue::Create();
  list->SetBool(0, false);
  list->SetInt(1, -5);
  list->SetDouble(2, 0.25);
  list->SetDouble(3, -1.0);
  list->SetNull(4);
  list->SetDouble(5, 1.0 / 0.0);
  auto value = CefValue::Create();
  value->SetList(list);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "[false,-5,0.25,-1.0,null,null]");
  EXPECT_EQ(CefWriteJSON(nullptr, JSON_WRITER_DEFAULT), L"");
}

}  // namespace
