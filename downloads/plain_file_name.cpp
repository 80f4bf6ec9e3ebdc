/*
 * Decides whether an outside file name names exactly one entry in one folder. It checks length in
 * characters and in UTF-8 bytes, then refused characters, then a trailing dot or blank, then
 * device stems; JoinPlainFileName builds a path only from a name that passes.
 */
#include "downloads/plain_file_name.h"

#include <array>
#include <cwctype>

#include "platform/text/text.h"

namespace {

constexpr std::size_t kMaxNameLength = 255;

// Only ASCII letters are folded, so device names match in any case while every other character
// compares as it is.
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// "con", "CON.txt", "com1.tar.gz": the device name is what comes before the first dot, blanks dropped.
bool IsDeviceName(std::wstring_view name) {
  std::wstring_view stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  static constexpr std::array<std::wstring_view, 4> kFixed = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (std::wstring_view device : kFixed) {
    if (EqualsNoCase(stem, device)) return true;
  }
  // Exactly four characters: "com1" is a device, "com10" is not, and a final 0 never is.
  if (stem.size() == 4 && stem[3] >= L'1' && stem[3] <= L'9') {
    const std::wstring_view prefix = stem.substr(0, 3);
    return EqualsNoCase(prefix, L"COM") || EqualsNoCase(prefix, L"LPT");
  }
  return false;
}

bool IsRefusedCharacter(wchar_t c) {
  static constexpr std::wstring_view kRefusedByWindows = L"/\\:\"*?<>|";
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || kRefusedByWindows.find(c) != std::wstring_view::npos;
}

}  // namespace

bool IsPlainFileName(std::wstring_view name) { return IsPlainFileNameWithRoom(name, 0); }

bool IsPlainFileNameWithRoom(std::wstring_view name, std::size_t reserved) {
  // reserved is tested first so kMaxNameLength - reserved cannot wrap around as an unsigned value;
  // with reserved 35 the limit is 220.
  if (name.empty() || reserved > kMaxNameLength || name.size() > kMaxNameLength - reserved) return false;
  if (platform::text::WideToUtf8(name).size() > kMaxNameLength - reserved) return false;
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (IsRefusedCharacter(c)) return false;
  }
  if (name.back() == L'.' || name.back() == L' ') return false;
  return !IsDeviceName(name);
}

std::wstring JoinPlainFileName(const std::wstring& folder, std::wstring_view name) {
  if (!IsPlainFileName(name)) return std::wstring();
  return folder + std::wstring(name);
}
