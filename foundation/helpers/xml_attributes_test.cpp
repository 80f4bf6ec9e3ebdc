/*
 * Parses one element with TinyXML and reads each of its attributes. The tests check the atoi-like
 * integer rules, and that the text reader clears its output and passes through the code page.
 */
#include "foundation/helpers/xml_attributes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace {

TEST(GetXmlIntAttribute, ReadsLikeTheRuntimesAtoi) {
  TiXmlDocument document;
  document.Parse(
      "<rule a='12abc' b='  -3' c='abc' d='99999999999' e='-99999999999' f='+7' g='' h='\t\n42'/>");
  const TiXmlElement* element = document.RootElement();
  ASSERT_NE(element, nullptr);
  const std::pair<const char*, int> rows[] = {
      {"a", 12}, {"b", -3}, {"c", 0}, {"d", 2147483647}, {"e", -2147483647 - 1},
      {"f", 7}, {"g", 0}, {"h", 42}, {"missing", 0},
  };
  for (const auto& [name, value] : rows) EXPECT_EQ(GetXmlIntAttribute(name, element), value) << name;
  EXPECT_EQ(GetXmlIntAttribute("a", nullptr), 0);
}

TEST(GetXmlTextAttribute, GoesThroughTheAnsiCodePage) {
  TiXmlDocument document;
  document.Parse("<rule path='%ProgramFiles%\\\xE4\xB8\xAD\xE6\x96\x87' emoji='a\xF0\x9F\x98\x80' empty=''/>");
  const TiXmlElement* element = document.RootElement();
  ASSERT_NE(element, nullptr);
  // Each case presets the text so the test sees that the reader replaced or cleared it.
  std::wstring text = L"old";
  GetXmlTextAttribute("path", text, element);
  EXPECT_EQ(text, L"%ProgramFiles%\\中文");
  GetXmlTextAttribute("emoji", text, element);
  EXPECT_EQ(text, L"a?");
  GetXmlTextAttribute("empty", text, element);
  EXPECT_EQ(text, L"");
  text = L"old";
  GetXmlTextAttribute("missing", text, element);
  EXPECT_EQ(text, L"");
  text = L"old";
  GetXmlTextAttribute("path", text, nullptr);
  EXPECT_EQ(text, L"");
}

}  // namespace
