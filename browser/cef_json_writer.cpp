/*
 * Serialises a tree of CefValue into compact JSON with no whitespace. CefWriteJSON hands the root
 * to AppendValue, which switches on the kind and recurses through AppendDictionary and AppendList,
 * all appending to one output string. Strings go through AppendEscapedString and doubles through
 * AppendDouble. The options argument is unnamed and has no effect on the output.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "browser/cef_list_value.h"
#include "platform/text/text.h"

namespace {

// Escapes over the UTF-8 bytes: all escaped characters are ASCII except U+2028 and U+2029, which are the
// byte sequences E2 80 A8 and E2 80 A9.
void AppendEscapedString(const CefString& text, std::string& out) {
  // Escaping works byte by byte on the UTF-8 form, so multi-byte characters other than the two
  // separators are copied through unchanged.
  std::string utf8 = platform::text::WideToUtf8(text);
  out += '"';
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // With this case the output never holds a literal '<'.
      case '<': out += "\\u003C"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else if (c == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
                   (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
          // The two continuation bytes are consumed here, so the loop resumes after the whole
          // character.
          out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double, with a '.' or an exponent so it stays a double.
void AppendDouble(double value, std::string& out) {
  // NaN and the infinities have no JSON form, so they are written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  double magnitude = std::fabs(value);
  // Fixed notation is used for zero and for magnitudes in [1e-6, 1e21), and scientific notation
  // outside that range. to_chars with a format but no precision gives the shortest text that
  // round-trips, e.g. 1e21 gives "1e+21".
  auto format = (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) ? std::chars_format::fixed
                                                                              : std::chars_format::scientific;
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  std::string text(buffer, result.ptr);
  // Fixed output for a whole number has no point, e.g. 3.0 gives "3", which becomes "3.0".
  // Scientific output always has an 'e'.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  out += text;
}

// This declaration is needed because dictionaries and lists recurse back into AppendValue.
void AppendValue(const CefValue& value, std::string& out);

void AppendDictionary(const CefDictionaryValue& dictionary, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : dictionary.members()) {
    // A comma goes before every member except the first.
    if (!first) out += ',';
    first = false;
    AppendEscapedString(key, out);
    out += ':';
    AppendValue(*value, out);
  }
  out += '}';
}

void AppendList(const CefListValue& list, std::string& out) {
  out += '[';
  bool first = true;
  for (const auto& value : list.items()) {
    if (!first) out += ',';
    first = false;
    AppendValue(*value, out);
  }
  out += ']';
}

void AppendValue(const CefValue& value, std::string& out) {
  switch (value.GetType()) {
    case CefValueType::Bool: out += value.GetBool() ? "true" : "false"; break;
    // Ints are written without a point or exponent, which keeps them apart from doubles.
    case CefValueType::Int: out += std::to_string(value.GetInt()); break;
    case CefValueType::Double: AppendDouble(value.GetDouble(), out); break;
    case CefValueType::String: AppendEscapedString(value.GetString(), out); break;
    case CefValueType::Dictionary: AppendDictionary(*value.GetDictionary(), out); break;
    case CefValueType::List: AppendList(*value.GetList(), out); break;
    case CefValueType::Null:
    // A missing value is written the same way as a null.
    case CefValueType::Invalid: out += "null"; break;
  }
}

}  // namespace

CefString CefWriteJSON(const CefRefPtr<CefValue>& node, CefJsonWriterOptions) {
  // A null root gives an empty string, not the text "null".
  if (!node) return CefString();
  std::string out;
  AppendValue(*node, out);
  // The constructor from std::string decodes the UTF-8 text back to wide characters.
  return CefString(out);
}
