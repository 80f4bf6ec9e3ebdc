#pragma once
// The text encodings of profile files: detected from the first bytes, kept when the file is written back.

#include <string>
#include <string_view>

namespace platform::ini {

enum class IniEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct DecodedIni {
  std::wstring text;
  IniEncoding encoding = IniEncoding::Ansi;
};

DecodedIni DecodeIni(std::string_view bytes);
// The file bytes, with the encoding's byte-order mark.
std::string EncodeIni(std::wstring_view text, IniEncoding encoding);

}  // namespace platform::ini
