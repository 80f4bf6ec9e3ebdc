#include "foundation/vqjson/write_text.h"

#include <charconv>
#include <cstdint>

namespace VqJsonEx {
namespace {

// 0: written as it is; 1: a short escape; 2: "\u%04x".
constexpr unsigned char kEscapeClass[256] = {
    2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 1, 1, 2, 2,  // 0x00
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0x10
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 0x20: '"' and '/'
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // 0x50: '\'
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,  // 0x70: DEL
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0x80
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0x90
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xA0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xB0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xC0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xD0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xE0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xF0
};

bool IsPlain(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  // Characters from 256 up are never looked up in the table and are always plain.
  return code >= 256 || kEscapeClass[code] == 0;
}

wchar_t ShortEscape(wchar_t c) {
  switch (c) {
    case L'\b': return L'b';
    case L'\f': return L'f';
    case L'\n': return L'n';
    case L'\r': return L'r';
    case L'\t': return L't';
    default: return c;  // '"', '\' and '/' stand for themselves
  }
}

void WriteUnicodeEscape(std::wstring& out, wchar_t c) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  const auto code = static_cast<std::uint32_t>(c);
  const wchar_t escape[] = {L'\\', L'u', L'0', L'0', kHex[(code >> 4) & 0xF], kHex[code & 0xF]};
  out.append(escape, 6);
}

void AppendAscii(std::wstring& out, const char* first, const char* last) {
  for (; first != last; ++first) out.push_back(static_cast<wchar_t>(*first));
}

}  // namespace

void WriteQuotedText(std::wstring& out, std::wstring_view text) {
  out.push_back(L'"');
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  for (;;) {
    const wchar_t* run = p;
    while (p != end && IsPlain(*p)) ++p;
    out.append(run, p);
    // A NUL ends the output even when more text follows it.
    if (p == end || *p == L'\0') break;
    // For example a newline becomes \n and a quotation mark becomes \".
    if (kEscapeClass[static_cast<std::uint32_t>(*p)] == 1) {
      out.push_back(L'\\');
      out.push_back(ShortEscape(*p));
    } else {
      WriteUnicodeEscape(out, *p);
    }
    ++p;
  }
  out.push_back(L'"');
}

void WriteInteger(std::wstring& out, std::int64_t value) {
  char digits[24];
  // 24 chars exceed the 20 that the lowest 64-bit value needs, so to_chars has room for any value.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  AppendAscii(out, digits, result.ptr);
}

void WriteDecimal(std::wstring& out, double value) {
  // Fixed notation of the largest double takes 309 digits before the point.
  char digits[400];
  // The buffer covers 309 digits plus a sign, the point and six decimals; 2.5 gives 2.500000.
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  AppendAscii(out, digits, result.ptr);
}

}  // namespace VqJsonEx
