#pragma once
// The reading position in a text being parsed, and the lexical rules every value shares: blanks,
// literals, strings with their escapes, integers that wrap, decimals without exponent.
//
// An error is set once, at the innermost point that fails; enclosing values then fail without
// overwriting it. Line and column are worked out only when an error is set, in UTF-16 units.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/vqjson/error.h"

namespace VqJsonEx {

class ParseCursor {
 public:
  explicit ParseCursor(std::wstring_view text)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return pos_ == end_; }
  // True when exactly one character is left.
  bool AtLast() const { return end_ - pos_ == 1; }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - pos_); }
  wchar_t Peek() const { return *pos_; }
  bool PeekIs(wchar_t c) const { return pos_ != end_ && *pos_ == c; }
  void Advance() { ++pos_; }
  const wchar_t* Position() const { return pos_; }

  void SkipBlanks() {
    while (pos_ != end_ && IsBlank(*pos_)) ++pos_;
  }

  // Sets the error at the place unless one is set already; always false, so that callers can return it.
  bool Fail(ErrorCode code, const wchar_t* at);
  bool FailHere(ErrorCode code) { return Fail(code, pos_); }
  bool HasError() const { return error_.IsSet(); }
  const Error& GetError() const { return error_; }

  // The word exactly at the current position; false (without a code) when it is not there.
  bool ReadLiteral(std::wstring_view word);
  // A string after optional blanks, escapes resolved; codes ExpectStringOpen, UnterminatedString, BadEscape.
  bool ReadString(std::wstring& out);
  // An optional '-' and decimal digits, wrapping in the width of the type; false without a code when
  // there is no digit, BadNumber for a '-' that ends the text.
  bool ReadInt64(std::int64_t& out);
  bool ReadInt32(std::int32_t& out);
  // An optional '-' and a run of digits and '.'; BadNumber for more than one '.' or a run over 260 characters.
  bool ReadDecimal(double& out);

  // A bracketed, comma-separated list: `open` (not the last character of the text, else openError),
  // blanks, then `close` at once or items read by readItem until `close`; ExpectCommaOrClose when
  // neither ',' nor `close` follows an item. A list that would nest deeper than kMaxDepth containers
  // fails without a code of its own, so the enclosing container reports BadValue at its bracket: texts
  // from outside must not exhaust the stack.
  template <typename ReadItem>
  bool ReadList(wchar_t open, wchar_t close, ErrorCode openError, ReadItem&& readItem) {
    SkipBlanks();
    if (AtEnd() || AtLast() || *pos_ != open) return FailHere(openError);
    if (depth_ == kMaxDepth) return false;
    ++pos_;
    ++depth_;
    const bool ok = ReadItems(close, readItem);
    --depth_;
    return ok;
  }

  // Far beyond any reply or file of the program; small enough for a worker thread's stack.
  static constexpr int kMaxDepth = 512;

  static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }
  static bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

 private:
  // After the opening bracket: `close` at once, or items separated by ',' up to `close`.
  template <typename ReadItem>
  bool ReadItems(wchar_t close, ReadItem& readItem) {
    SkipBlanks();
    if (PeekIs(close)) {
      ++pos_;
      return true;
    }
    for (;;) {
      if (!readItem()) return false;
      SkipBlanks();
      if (PeekIs(close)) {
        ++pos_;
        return true;
      }
      if (!PeekIs(L',')) return FailHere(ErrorCode::ExpectCommaOrClose);
      ++pos_;
    }
  }

  template <typename Unsigned>
  bool ReadInteger(Unsigned& out);
  bool ReadEscape(std::wstring& out);
  // An optional '-'; BadNumber when it is the last character of the text.
  bool ReadMinus(bool& negative);

  const wchar_t* begin_;
  const wchar_t* pos_;
  const wchar_t* end_;
  int depth_ = 0;
  Error error_;
};

}  // namespace VqJsonEx
