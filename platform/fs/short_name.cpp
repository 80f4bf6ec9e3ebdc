#include "platform/fs/short_name.h"

#include <cstdint>

#include "platform/text/text.h"

namespace platform::fs {
namespace {

constexpr char kHashCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// Characters a short name never holds (blank included); Wine's list.
bool IsExcludedCharacter(char16_t c) {
  return std::u16string_view(u"*?<>|\"+=,;[] \u00E5").find(c) != std::u16string_view::npos;
}

// What the characters taken into a made short name may not be: these become '_'.
bool BecomesUnderscore(char16_t c) { return c > 0x7F || IsExcludedCharacter(c) || c == u'~' || c == u'.'; }

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

char16_t LowerUnit(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a pair: hashed as it stands
  return static_cast<char16_t>(text::ToLowerChar(static_cast<wchar_t>(c)));
}

// Wine works on UTF-16 units: a character beyond U+FFFF counts twice.
std::uint16_t Hash(std::u16string_view name) {
  std::uint16_t hash = 0xBEEF;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    hash = static_cast<std::uint16_t>((hash << 3) ^ (hash >> 5) ^ LowerUnit(name[i]) ^ (LowerUnit(name[i + 1]) << 8));
  }
  return static_cast<std::uint16_t>((hash << 3) ^ (hash >> 5) ^ LowerUnit(name.back()));
}

// The last '.' that is neither the first nor the last unit; npos without one.
std::size_t ExtensionDot(std::u16string_view name) {
  std::size_t dot = std::u16string_view::npos;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == u'.') dot = i;
  }
  return dot;
}

bool IsShortNameAsItStands(std::u16string_view name) {
  if (name.empty() || name.size() > 12) return false;
  if (name[0] == u'.') return name == u"." || name == u"..";
  std::size_t dot = std::u16string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] > 0x7F || IsExcludedCharacter(name[i])) return false;
    if (name[i] != u'.') continue;
    if (dot != std::u16string_view::npos) return false;
    dot = i;
  }
  if (dot == std::u16string_view::npos) return name.size() <= 8;
  const std::size_t extension = name.size() - dot - 1;
  return dot <= 8 && extension >= 1 && extension <= 3;
}

// A made short name always has eight characters with '~' fifth, then possibly '.' and an extension.
bool CouldBeMadeShortName(std::wstring_view name) {
  if (name.size() != 8 && (name.size() < 10 || name.size() > 12 || name[8] != L'.')) return false;
  return name[4] == L'~';
}

}  // namespace

bool IsShortNameAsItStands(std::wstring_view name) { return IsShortNameAsItStands(text::WideToUtf16(name)); }

std::wstring WineShortName(std::wstring_view wideName) {
  const std::u16string name = text::WideToUtf16(wideName);
  if (name.empty() || IsShortNameAsItStands(name)) return {};
  const std::uint16_t hash = Hash(name);
  const std::size_t dot = ExtensionDot(name);
  std::wstring shortName;
  std::size_t taken = 0;
  for (; taken < 4 && taken < name.size() && taken != dot; ++taken) {
    shortName += BecomesUnderscore(name[taken]) ? L'_' : static_cast<wchar_t>(UpperAscii(name[taken]));
  }
  shortName.append(5 - taken, L'~');
  shortName += kHashCharacters[(hash >> 10) & 0x1F];
  shortName += kHashCharacters[(hash >> 5) & 0x1F];
  shortName += kHashCharacters[hash & 0x1F];
  if (dot != std::u16string_view::npos) {
    shortName += L'.';
    for (std::size_t i = dot + 1; i < name.size() && i <= dot + 3; ++i) {
      shortName += BecomesUnderscore(name[i]) ? L'_' : static_cast<wchar_t>(UpperAscii(name[i]));
    }
  }
  return shortName;
}

bool NamesEntry(std::wstring_view wanted, std::wstring_view entryName) {
  if (text::EqualsNoCase(wanted, entryName)) return true;
  if (!CouldBeMadeShortName(wanted)) return false;
  const std::wstring shortName = WineShortName(entryName);
  return !shortName.empty() && text::EqualsNoCase(wanted, shortName);
}

}  // namespace platform::fs
