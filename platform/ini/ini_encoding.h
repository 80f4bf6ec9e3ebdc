#pragma once
// The text encodings of profile files: detected from the first bytes, kept when the file is written back.

#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

enum class IniEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The encoding a file's first bytes announce, and how many bytes its byte-order mark takes (0 for code page 936).
struct IniFileStart {
  IniEncoding encoding = IniEncoding::Ansi;
  std::size_t markSize = 0;
};
IniFileStart DetectIniEncoding(std::string_view bytes);
std::string_view IniByteOrderMark(IniEncoding encoding);

// Text without a byte-order mark, to and from the encoding.
std::wstring DecodeIniText(std::string_view bytes, IniEncoding encoding);
std::string EncodeIniText(std::wstring_view text, IniEncoding encoding);

// Whether the bytes end on a code unit boundary of the encoding (an even count for UTF-16).
bool IsWholeCodeUnits(std::string_view bytes, IniEncoding encoding);

// The encoded text cut after each line end (CR LF, LF or CR alone), so that each piece decodes on its own into
// one line.
std::vector<std::string_view> SplitEncodedLines(std::string_view bytes, IniEncoding encoding);

struct DecodedIni {
  std::wstring text;
  IniEncoding encoding = IniEncoding::Ansi;
};

DecodedIni DecodeIni(std::string_view bytes);
// The file bytes, with the encoding's byte-order mark.
std::string EncodeIni(std::wstring_view text, IniEncoding encoding);

}  // namespace platform::ini
