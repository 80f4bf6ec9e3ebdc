/*
 * Implements the lexical reads of ParseCursor over a wide-character text. These are literals,
 * strings with escapes resolved and surrogates joined, integers that wrap in unsigned arithmetic,
 * and decimals without exponent converted by std::from_chars. Each read moves pos_ past what it
 * consumed and returns false when it fails. Fail records only the first error and turns the
 * failing pointer into a line and a column, both counted from 1, by scanning from the start of the
 * text with columns in UTF-16 units.
 */
#include "foundation/vqjson/parse_cursor.h"

#include <charconv>
#include <cstdint>

namespace VqJsonEx {
namespace {

// The longest run of digits and points that ReadDecimal converts. It also sizes the narrow buffer
// the run is copied into, so the length check has to come before the copy.
constexpr std::size_t kMaxDecimalRun = 260;

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code points above U+FFFF are one wide character here but two UTF-16 units in the text the peers see.
std::int32_t Utf16Units(wchar_t c) {
  const auto cp = static_cast<std::uint32_t>(c);
  return (cp >= 0x10000 && cp <= 0x10FFFF) ? 2 : 1;
}

// A UTF-16 unit appended to a text; a low surrogate right after a high one completes the pair, so that
// "\uD83D\uDE00" gives the one character it stands for while a lone surrogate stays a lone value.
void AppendUtf16Unit(std::wstring& out, std::uint32_t unit) {
  if (IsLowSurrogate(unit) && !out.empty() && IsHighSurrogate(static_cast<std::uint32_t>(out.back()))) {
    const auto high = static_cast<std::uint32_t>(out.back());
    // For example, high D83D and low DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    out.back() = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
    return;
  }
  out.push_back(static_cast<wchar_t>(unit));
}

// Only the run's first character can complete a pair with the last character of out, which may be
// a high surrogate from an escape. The rest of the run is appended as it is, so a raw high-low
// pair inside a run stays two units.
void AppendRun(std::wstring& out, const wchar_t* first, const wchar_t* last) {
  if (first == last) return;
  if (IsLowSurrogate(static_cast<std::uint32_t>(*first))) {
    AppendUtf16Unit(out, static_cast<std::uint32_t>(*first));
    ++first;
  }
  out.append(first, last);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool ParseCursor::Fail(ErrorCode code, const wchar_t* at) {
  if (error_.IsSet()) return false;
  std::int32_t line = 1;
  std::int32_t column = 1;
  for (const wchar_t* p = begin_; p != at; ++p) {
    if (*p == L'\n') {
      ++line;
      column = 1;
    } else {
      column += Utf16Units(*p);
    }
  }
  error_.code = code;
  error_.line = line;
  error_.column = column;
  return false;
}

// The whole word is compared before the position moves, so a partial "nul" leaves pos_ where it
// was. What follows the word is not checked, which is why "truex" reads as true.
bool ParseCursor::ReadLiteral(std::wstring_view word) {
  if (Left() < word.size()) return false;
  if (std::wstring_view(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool ParseCursor::ReadString(std::wstring& out) {
  SkipBlanks();
  // A quote that is the last character cannot open a complete string, so it fails as
  // ExpectStringOpen and not as UnterminatedString.
  if (AtEnd() || AtLast() || *pos_ != L'"') return FailHere(ErrorCode::ExpectStringOpen);
  ++pos_;
  out.clear();
  for (;;) {
    const wchar_t* run = pos_;
    while (pos_ != end_ && *pos_ != L'"' && *pos_ != L'\\') ++pos_;
    AppendRun(out, run, pos_);
    // An unterminated string is reported at the end of the text, whether the text ends inside a
    // run or right after a backslash.
    if (pos_ == end_) return Fail(ErrorCode::UnterminatedString, end_);
    if (*pos_ == L'"') {
      ++pos_;
      return true;
    }
    ++pos_;
    if (pos_ == end_) return Fail(ErrorCode::UnterminatedString, end_);
    if (!ReadEscape(out)) return false;
  }
}

// At the character after a backslash.
bool ParseCursor::ReadEscape(std::wstring& out) {
  // Errors point at the escape letter, not at the backslash: in {"a":"\q"} that is column 8.
  const wchar_t* at = pos_;
  switch (*pos_) {
    case L'"': out.push_back(L'"'); break;
    case L'/': out.push_back(L'/'); break;
    case L'\\': out.push_back(L'\\'); break;
    case L'b': out.push_back(L'\b'); break;
    case L'f': out.push_back(L'\f'); break;
    case L'n': out.push_back(L'\n'); break;
    case L'r': out.push_back(L'\r'); break;
    case L't': out.push_back(L'\t'); break;
    case L'u': {
      // Left() counts the 'u' as well as four digits, so fewer than five characters fail before
      // any digit is read.
      if (Left() < 5) return Fail(ErrorCode::BadEscape, at);
      std::uint32_t unit = 0;
      for (int i = 1; i <= 4; ++i) {
        const int digit = HexDigit(pos_[i]);
        if (digit < 0) return Fail(ErrorCode::BadEscape, at);
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
      }
      if (unit == 0) return Fail(ErrorCode::BadEscape, at);
      AppendUtf16Unit(out, unit);
      // pos_ moves over the four digits here and over the 'u' at the shared increment below.
      pos_ += 4;
      break;
    }
    default:
      return Fail(ErrorCode::BadEscape, at);
  }
  ++pos_;
  return true;
}

bool ParseCursor::ReadMinus(bool& negative) {
  negative = PeekIs(L'-');
  if (!negative) return true;
  // A '-' that ends the text fails with BadNumber. A '-' followed by anything else is consumed,
  // and the caller checks for digits.
  if (AtLast()) return FailHere(ErrorCode::BadNumber);
  ++pos_;
  return true;
}

// Unsigned arithmetic gives the wrap-around the format asks for without signed overflow.
template <typename Unsigned>
bool ParseCursor::ReadInteger(Unsigned& out) {
  bool negative = false;
  if (!ReadMinus(negative)) return false;
  const wchar_t* digits = pos_;
  Unsigned value = 0;
  while (pos_ != end_ && IsDigit(*pos_)) {
    // Multiplying in the unsigned width wraps modulo 2^N, so 18446744073709551617, which is 2^64 +
    // 1, reads as 1.
    value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(*pos_ - L'0'));
    ++pos_;
  }
  // With no digit the read fails without a code and the caller reports the error; a '-' stays
  // consumed.
  if (pos_ == digits) return false;
  // Negating as 0 - value in the unsigned type makes -0 give 0, and -9223372036854775808 gives
  // 2^63, which the caller's cast turns into INT64_MIN.
  out = negative ? static_cast<Unsigned>(Unsigned{0} - value) : value;
  return true;
}

bool ParseCursor::ReadInt64(std::int64_t& out) {
  std::uint64_t value = 0;
  if (!ReadInteger(value)) return false;
  out = static_cast<std::int64_t>(value);
  return true;
}

bool ParseCursor::ReadInt32(std::int32_t& out) {
  std::uint32_t value = 0;
  if (!ReadInteger(value)) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool ParseCursor::ReadDecimal(double& out) {
  bool negative = false;
  if (!ReadMinus(negative)) return false;
  const wchar_t* run = pos_;
  int points = 0;
  // Digits and points are taken in any order, so ".", "1." and "-." are accepted. The sign stays
  // outside the run and is applied after the conversion, so "-." reads as -0.0.
  while (pos_ != end_ && (IsDigit(*pos_) || *pos_ == L'.')) {
    points += *pos_ == L'.';
    ++pos_;
  }
  const auto length = static_cast<std::size_t>(pos_ - run);
  // A run of 260 characters fits the buffer and 261 fails. In {"a":1. followed by 259 zeros, the
  // run is 261 characters and ends before column 267, where BadNumber is reported.
  if (points > 1 || length > kMaxDecimalRun) return FailHere(ErrorCode::BadNumber);
  char digits[kMaxDecimalRun];
  for (std::size_t i = 0; i < length; ++i) digits[i] = static_cast<char>(run[i]);
  // A run without digits (".") reads as 0, as the C library's conversion gives.
  double value = 0.0;
  // from_chars does not consult the process locale, so a locale that uses a comma for decimals
  // cannot change the value.
  if (std::from_chars(digits, digits + length, value).ec != std::errc()) value = 0.0;
  out = negative ? -value : value;
  return true;
}

}  // namespace VqJsonEx
