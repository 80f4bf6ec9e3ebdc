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
  std::u16string units = UnitsOf(bytes);
  if (const std::size_t nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
  return text::Utf16ToWide(units);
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
