#pragma once
// Text conversions of the program. Wide text is std::wstring (UTF-32 here); where the program's peers and
// files see UTF-16 (JSON \u escapes, the pipe bytes, key order), the UTF-16 helpers below make it exact.
// The "ANSI code page" is fixed to 936 (GBK), whatever the process locale says.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

inline constexpr unsigned kAnsiCodePage = 936;
inline constexpr wchar_t kReplacementChar = 0xFFFD;

// UTF-8 bytes to wide text; invalid or truncated sequences become U+FFFD (as Windows does since Vista).
std::wstring Utf8ToWide(std::string_view utf8);
// Wide text to UTF-8. A surrogate pair stored as two values becomes one code point; a lone surrogate or a
// value past U+10FFFF becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Code page 936 bytes to wide text; never fails: what cannot be decoded becomes '?'.
std::wstring AnsiToWide(std::string_view ansi);
// Wide text to code page 936; never fails: what the code page lacks becomes '?'.
std::string WideToAnsi(std::wstring_view wide);

// UTF-16 views of wide text. Code points above U+FFFF become surrogate pairs; a pair of surrogate values
// turns back into one code point, a lone surrogate value stays as it is.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);
// UTF-16 little-endian bytes (no mark) to wide text and back.
std::wstring Utf16LeBytesToWide(std::string_view bytes);
std::string WideToUtf16LeBytes(std::wstring_view wide);
// Number of UTF-16 code units the text takes.
std::size_t Utf16Length(std::wstring_view wide);
// Ordinal comparison by UTF-16 code units (the order of a Windows wide string compare): <0, 0, >0.
int CompareUtf16(std::wstring_view a, std::wstring_view b);
struct Utf16Less {
  bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareUtf16(a, b) < 0; }
  using is_transparent = void;
};

// Case-insensitive comparison (simple case folding, independent of the process locale): <0, 0, >0.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
wchar_t ToLowerChar(wchar_t c);
wchar_t ToUpperChar(wchar_t c);
std::wstring ToLower(std::wstring_view text);
std::wstring ToUpper(std::wstring_view text);

}  // namespace platform::text
