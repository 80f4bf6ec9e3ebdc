/*
 * Reads integer and text attributes of TinyXML elements. A null element, a null name and a missing
 * attribute each map to a fixed result rather than an error.
 */
#include "foundation/helpers/xml_attributes.h"

#include <tinyxml.h>

#include <climits>
#include <cstdint>

#include "foundation/helpers/text_helpers.h"
#include "platform/text/text.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int ParseDecimalClamped(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t magnitude = 0;
  // The negative limit is 2147483648, one more than INT_MAX. Clamping after every digit keeps
  // magnitude at most that, so magnitude * 10 never overflows int64 and the negated value still
  // fits in int.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

int GetXmlIntAttribute(const char* attributeName, const TiXmlElement* element) {
  if (!element || !attributeName) return 0;
  const char* text = element->Attribute(attributeName);
  return ParseDecimalClamped(text ? text : "0");
}

void GetXmlTextAttribute(const char* attributeName, std::wstring& text, const TiXmlElement* element) {
  // Cleared first, so every early return leaves the text empty.
  text.clear();
  if (!element || !attributeName) return;
  const char* value = element->Attribute(attributeName);
  if (!value) return;
  // Passing through the ANSI code page turns characters it lacks into '?' before the text is
  // widened.
  text = platform::text::AnsiToWide(Utf8ToAnsi(value));
}
