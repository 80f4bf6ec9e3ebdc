/*
 * Converts registry value data between stored bytes and the text the reg command shows and takes.
 * Type names come from a fixed table; strings and multi-strings go through the reg string helpers,
 * dwords and qwords through little-endian packing and a bounded number parser, and other types
 * through two hex digits per byte.
 */
#include "platform/registry/reg_data_text.h"

#include <array>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace platform::registry {
namespace {

struct TypeName {
  std::uint32_t type;
  std::wstring_view name;
};

constexpr std::array<TypeName, 9> kTypeNames = {{
    {REG_NONE, L"REG_NONE"},
    {REG_SZ, L"REG_SZ"},
    {REG_EXPAND_SZ, L"REG_EXPAND_SZ"},
    {REG_BINARY, L"REG_BINARY"},
    {REG_DWORD, L"REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, L"REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, L"REG_LINK"},
    {REG_MULTI_SZ, L"REG_MULTI_SZ"},
    {REG_QWORD, L"REG_QWORD"},
}};

// Types the /t option accepts.
constexpr std::array<std::uint32_t, 7> kAddableTypes = {REG_SZ,     REG_EXPAND_SZ, REG_DWORD, REG_QWORD,
                                                        REG_BINARY, REG_MULTI_SZ,  REG_NONE};

// Digits are prepended lowest first, so 0 still yields "0"; no padding is added.
std::wstring Hex(std::uint64_t value, bool upper) {
  const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring out;
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// The last byte is most significant: 34 12 reads as 0x1234.
std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  return value;
}

std::wstring HexBytes(std::string_view bytes) {
  std::wstring out;
  for (char c : bytes) {
    const std::wstring pair = Hex(static_cast<unsigned char>(c), true);
    // A single digit gets a leading zero, so 0x0a shows as "0A".
    out += pair.size() == 1 ? L"0" + pair : pair;
  }
  return out;
}

// A number as reg takes it: decimal, or hex after "0x".
std::optional<std::uint64_t> ParseNumber(std::wstring_view text, std::uint64_t maximum) {
  unsigned base = 10;
  // A bare "0x" is no prefix; it is read as decimal and fails at the x.
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    unsigned digit = 99;
    if (c >= L'0' && c <= L'9') digit = static_cast<unsigned>(c - L'0');
    if (c >= L'a' && c <= L'f') digit = static_cast<unsigned>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F') digit = static_cast<unsigned>(c - L'A' + 10);
    // A non-digit keeps 99, at or above either base, so it is rejected before maximum - digit can
    // wrap. The bound keeps value * base + digit within maximum: with 0xFF, value 0x10 and digit 0
    // give 16 > 15, rejected.
    if (digit >= base || value > (maximum - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::string LittleEndianBytes(std::uint64_t value, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

}  // namespace

std::wstring RegTypeName(std::uint32_t type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return std::wstring(entry.name);
  }
  return L"0x" + Hex(type, false);
}

std::optional<std::uint32_t> RegTypeFromName(std::wstring_view name) {
  // Only addable types match, so REG_LINK is refused though it has a name.
  for (std::uint32_t type : kAddableTypes) {
    if (text::EqualsNoCase(RegTypeName(type), name)) return type;
  }
  return std::nullopt;
}

std::wstring FormatRegData(std::uint32_t type, std::string_view bytes) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return RegStringFromBytes(bytes);
    case REG_MULTI_SZ: {
      std::wstring joined;
      // Strings are joined by the two characters backslash and 0, not by a NUL.
      for (const auto& s : RegMultiStringFromBytes(bytes)) joined += (joined.empty() ? L"" : L"\\0") + s;
      return joined;
    }
    case REG_DWORD:
      // A dword or qword of another length falls through to hex bytes.
      if (bytes.size() == 4) return L"0x" + Hex(LittleEndian(bytes), false);
      break;
    case REG_QWORD:
      if (bytes.size() == 8) return L"0x" + Hex(LittleEndian(bytes), false);
      break;
    default:
      break;
  }
  return HexBytes(bytes);
}

std::optional<std::string> ParseRegData(std::uint32_t type, std::wstring_view text) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return RegStringToBytes(text);
    case REG_MULTI_SZ: {
      std::vector<std::wstring> strings;
      std::size_t start = 0;
      // Empty text gives no strings. For "a\\0b" the first split is at 1, giving "a"; from 3 none
      // is found, so the split is the end, giving "b".
      while (start <= text.size() && !text.empty()) {
        const std::size_t split = std::min(text.find(L"\\0", start), text.size());
        // An empty string would end the list early: "a\\0\\0b" is "a" and "b".
        if (split > start) strings.emplace_back(text.substr(start, split - start));
        start = split + 2;
      }
      return RegMultiStringToBytes(strings);
    }
    case REG_DWORD: {
      const auto value = ParseNumber(text, 0xFFFFFFFFull);
      if (!value) return std::nullopt;
      return LittleEndianBytes(*value, 4);
    }
    case REG_QWORD: {
      const auto value = ParseNumber(text, ~0ull);
      if (!value) return std::nullopt;
      return LittleEndianBytes(*value, 8);
    }
    default: {
      // Each pair is parsed as hex with a 0xFF bound: "0aFF" gives 0a ff; odd length or a stray
      // character gives nullopt.
      if (text.size() % 2 != 0) return std::nullopt;
      std::string bytes;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = ParseNumber(L"0x" + std::wstring(text.substr(i, 2)), 0xFF);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
      }
      return bytes;
    }
  }
}

}  // namespace platform::registry
