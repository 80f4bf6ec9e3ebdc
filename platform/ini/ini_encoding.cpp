#include "platform/ini/ini_encoding.h"

#include "platform/text/text.h"

namespace platform::ini {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string SwapBytePairs(std::string_view bytes) {
  std::string swapped(bytes.substr(0, bytes.size() & ~std::size_t{1}));
  for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

}  // namespace

DecodedIni DecodeIni(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeMark)) {
    return {text::Utf16LeBytesToWide(bytes.substr(2)), IniEncoding::Utf16Le};
  }
  if (bytes.starts_with(kUtf16BeMark)) {
    return {text::Utf16LeBytesToWide(SwapBytePairs(bytes.substr(2))), IniEncoding::Utf16Be};
  }
  if (bytes.starts_with(kUtf8Mark)) return {text::Utf8ToWide(bytes.substr(3)), IniEncoding::Utf8};
  return {text::AnsiToWide(bytes), IniEncoding::Ansi};
}

std::string EncodeIni(std::wstring_view text, IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::Utf16Le: return std::string(kUtf16LeMark) + text::WideToUtf16LeBytes(text);
    case IniEncoding::Utf16Be: return std::string(kUtf16BeMark) + SwapBytePairs(text::WideToUtf16LeBytes(text));
    case IniEncoding::Utf8: return std::string(kUtf8Mark) + text::WideToUtf8(text);
    case IniEncoding::Ansi: break;
  }
  return text::WideToAnsi(text);
}

}  // namespace platform::ini
