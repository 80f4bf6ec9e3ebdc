// Conversions between wide text and the bytes of string values.

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace platform::registry {
namespace {

// The UTF-16 units of the bytes, an odd last byte dropped.
std::u16string UnitsOf(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return units;
}

}  // namespace

std::string RegStringToBytes(std::wstring_view text) {
  std::string bytes = text::WideToUtf16LeBytes(text);
  bytes.append(2, '\0');
  return bytes;
}

std::string RegMultiStringToBytes(const std::vector<std::wstring>& strings) {
  std::string bytes;
  for (const auto& s : strings) bytes += RegStringToBytes(s);
  bytes.append(2, '\0');
  return bytes;
}

std::wstring RegStringFromBytes(std::string_view bytes) {
  // Read in place (every value a scan reads passes through here), as Utf16ToWide reads the units up to the first
  // NUL: a pair of surrogates is one character, a lone surrogate stays as it is.
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    if (in[2 * i] == 0 && in[2 * i + 1] == 0) units = i;
  }
  std::wstring text(units, L'\0');
  std::size_t out = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t c = in[2 * i] | (in[2 * i + 1] << 8);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const std::uint32_t next = in[2 * i + 2] | (in[2 * i + 3] << 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        text[out++] = static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    text[out++] = static_cast<wchar_t>(c);
  }
  text.resize(out);
  return text;
}

std::wstring RegStringFromBytes(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr) return {};
  return RegStringFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
}

std::vector<std::wstring> RegMultiStringFromBytes(std::string_view bytes) {
  const std::u16string units = UnitsOf(bytes);
  std::vector<std::wstring> strings;
  std::size_t start = 0;
  while (start < units.size()) {
    std::size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    if (end == start) break;
    strings.push_back(text::Utf16ToWide(std::u16string_view(units).substr(start, end - start)));
    start = end + 1;
  }
  return strings;
}

}  // namespace platform::registry
