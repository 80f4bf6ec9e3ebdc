/*
 * Detects a profile file's encoding from its leading byte-order mark, converts text to and from
 * that encoding, and cuts the encoded bytes into lines without decoding them. DetectIniEncoding
 * picks the encoding and the mark length, SplitEncodedLines calls LineEnd so that each piece holds
 * one whole line in the file's own bytes, and the UTF-16BE paths go through the little-endian
 * converters by swapping byte pairs. DecodeIni and EncodeIni are the whole-file forms: they skip
 * the mark on read and put it back on write.
 */
#include "platform/ini/ini_encoding.h"

#include "platform/text/text.h"

namespace platform::ini {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Drops an odd last byte before swapping, so the result has an even length: AB CD EF gives CD AB.
// The same swap turns UTF-16BE into UTF-16LE and back.
std::string SwapBytePairs(std::string_view bytes) {
  std::string swapped(bytes.substr(0, bytes.size() & ~std::size_t{1}));
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

// Where the line end found at or after `position` ends, or npos. A line ends at CR LF, at LF, or at a CR alone,
// as Windows reads profile files. Code page 936 and UTF-8 never use the bytes 0D or 0A inside a character; in
// UTF-16 only whole code units 000D and 000A are line ends.
std::size_t LineEnd(std::string_view bytes, std::size_t position, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16Le:
    case IniEncoding::Utf16Be: {
      const bool littleEndian = encoding == IniEncoding::Utf16Le;
      // Past the end it answers 0xFFFF, which is neither CR nor LF, so a CR in the last whole unit
      // ends its line two bytes on instead of reading beyond the buffer.
      const auto unitAt = [&](std::size_t i) -> wchar_t {
        if (i + 1 >= bytes.size()) return 0xFFFF;
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<wchar_t>(littleEndian ? (first | (second << 8)) : ((first << 8) | second));
      };
      // Steps by whole units from `position`, so a 0D byte that is half of some other character
      // never ends a line; an odd trailing byte is never examined and stays in the last piece.
      for (std::size_t i = position; i + 1 < bytes.size(); i += 2) {
        const wchar_t unit = unitAt(i);
        if (unit == L'\n') return i + 2;
        if (unit == L'\r') return unitAt(i + 2) == L'\n' ? i + 4 : i + 2;
      }
      return std::string_view::npos;
    }
    case IniEncoding::Ansi:
    case IniEncoding::Utf8: break;
  }
  // Single-byte form: in "k=1\r\nj" from 0 the CR is at 3 and CR LF follows, giving 5; a CR or LF
  // alone gives its index plus one.
  const std::size_t end = bytes.find_first_of("\r\n", position);
  if (end == std::string_view::npos) return end;
  return bytes.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
}

}  // namespace

// Bytes with none of the three marks, the empty input among them, read as code page 936 with
// nothing to skip.
IniFileStart DetectIniEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeMark)) return {IniEncoding::Utf16Le, kUtf16LeMark.size()};
  if (bytes.starts_with(kUtf16BeMark)) return {IniEncoding::Utf16Be, kUtf16BeMark.size()};
  if (bytes.starts_with(kUtf8Mark)) return {IniEncoding::Utf8, kUtf8Mark.size()};
  return {IniEncoding::Ansi, 0};
}

std::string_view IniByteOrderMark(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16Le: return kUtf16LeMark;
    case IniEncoding::Utf16Be: return kUtf16BeMark;
    case IniEncoding::Utf8: return kUtf8Mark;
    case IniEncoding::Ansi: break;
  }
  return {};
}

std::wstring DecodeIniText(std::string_view bytes, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16Le: return text::Utf16LeBytesToWide(bytes);
    case IniEncoding::Utf16Be: return text::Utf16LeBytesToWide(SwapBytePairs(bytes));
    case IniEncoding::Utf8: return text::Utf8ToWide(bytes);
    case IniEncoding::Ansi: break;
  }
  return text::AnsiToWide(bytes);
}

std::string EncodeIniText(std::wstring_view text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16Le: return text::WideToUtf16LeBytes(text);
    case IniEncoding::Utf16Be: return SwapBytePairs(text::WideToUtf16LeBytes(text));
    case IniEncoding::Utf8: return text::WideToUtf8(text);
    case IniEncoding::Ansi: break;
  }
  return text::WideToAnsi(text);
}

bool IsWholeCodeUnits(std::string_view bytes, IniEncoding encoding) {
  const bool utf16 = encoding == IniEncoding::Utf16Le || encoding == IniEncoding::Utf16Be;
  return !utf16 || bytes.size() % 2 == 0;
}

// LineEnd always returns a point past `start` or npos, so the loop ends; a last line without a
// line end runs to the end of the bytes, and empty input gives no pieces.
std::vector<std::string_view> SplitEncodedLines(std::string_view bytes, IniEncoding encoding) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = LineEnd(bytes, start, encoding);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The mark is skipped before decoding, so it never shows up as a character at the start of the
// text.
DecodedIni DecodeIni(std::string_view bytes) {
  const IniFileStart start = DetectIniEncoding(bytes);
  return {DecodeIniText(bytes.substr(start.markSize), start.encoding), start.encoding};
}

std::string EncodeIni(std::wstring_view text, IniEncoding encoding) {
  return std::string(IniByteOrderMark(encoding)) + EncodeIniText(text, encoding);
}

}  // namespace platform::ini
