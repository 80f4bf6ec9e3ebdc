#include <string_view>

#include "browser/cef_json.h"
#include "browser/jsoncpp_value_reader.h"
#include "platform/text/text.h"

// jsoncpp does the parsing (jsoncpp_value_reader.cpp, which lets nothing it throws get out). What it accepts
// beyond RFC 8259 (leading zeros, "1.", a lone "-", "+1", raw control characters in strings, invalid UTF-8,
// surrogate escapes out of their pairs, text after a NUL) and nesting deeper than the runtime allows are refused
// by a scan of the text first.
namespace {

constexpr int kMaxDepth = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// number = [ "-" ] ( "0" / 1-9 *DIGIT ) [ "." 1*DIGIT ] [ ( "e" / "E" ) [ "-" / "+" ] 1*DIGIT ]
bool IsRfcNumber(std::string_view n) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < n.size() && IsDigit(n[i])) ++i;
    return i > start;
  };
  if (i < n.size() && n[i] == '-') ++i;
  if (i < n.size() && n[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n.size() && n[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '-' || n[i] == '+')) ++i;
    if (!digits()) return false;
  }
  return i == n.size();
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\\uXXXX" escape at i, or -1 when there is none there.
int EscapedCodeUnit(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int digit = HexDigit(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Surrogate escapes must come as a high one followed by a low one; jsoncpp would pair a high surrogate with
// any escape after it and pass a low one alone through as bytes that are not UTF-8. On success i is on the last
// character of the escape or the pair.
bool SkipEscape(std::string_view text, size_t& i) {
  int unit = EscapedCodeUnit(text, i);
  if (IsLowSurrogate(unit)) return false;
  if (IsHighSurrogate(unit)) {
    if (!IsLowSurrogate(EscapedCodeUnit(text, i + 6))) return false;
    i += 11;
    return true;
  }
  ++i;
  return true;
}

// Skips the string that starts at the quote at i; false when it holds a raw control character, a surrogate
// escape out of its pair, or never ends.
bool SkipString(std::string_view text, size_t& i) {
  for (++i; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return false;
    if (c == '\\') {
      if (!SkipEscape(text, i)) return false;
    } else if (c == '"') {
      ++i;
      return true;
    }
  }
  return false;
}

bool PassesRfcScan(std::string_view text) {
  size_t i = 0;
  int depth = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
      ++i;
    } else if (c == ']' || c == '}') {
      --depth;
      ++i;
    } else if (c == '"') {
      if (!SkipString(text, i)) return false;
    } else if (IsLetter(c)) {
      while (i < text.size() && (IsLetter(text[i]) || IsDigit(text[i]))) ++i;
    } else if (IsNumberChar(c)) {
      size_t start = i;
      while (i < text.size() && IsNumberChar(text[i])) ++i;
      if (!IsRfcNumber(text.substr(start, i - start))) return false;
    } else if (c == '\0') {
      return false;  // jsoncpp would take it for the end of the text and ignore what follows
    } else {
      ++i;
    }
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  return platform::text::WideToUtf8(platform::text::Utf8ToWide(text)) == text;
}

}  // namespace

CefRefPtr<CefValue> CefParseJSON(const void* json, size_t jsonSize, CefJsonParserOptions) {
  if (!json) return nullptr;
  std::string_view text(static_cast<const char*>(json), jsonSize);
  if (!IsValidUtf8(text) || !PassesRfcScan(text)) return nullptr;
  return ReadWithJsoncpp(text, kMaxDepth);
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json, CefJsonParserOptions options) {
  std::string utf8 = json.ToString();
  return CefParseJSON(utf8.data(), utf8.size(), options);
}
