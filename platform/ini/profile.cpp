/*
 * Implements the Win32-style profile calls on top of IniText. A read takes the process-wide lock,
 * loads the file afresh, looks the key up and strips a matching pair of quotes, and otherwise
 * falls back to the default without its trailing spaces; the string forms then cut the result to
 * size-1. Every write goes through EditFile, which checks its arguments, loads the file or starts
 * an empty text, applies one edit under that same lock and replaces the whole file, so two writers
 * in this process cannot interleave their read and their write.
 */
#include "platform/ini/profile.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/fs/fs.h"
#include "platform/fs/last_error.h"
#include "platform/ini/ini_text.h"

namespace platform::ini {
namespace {

// Windows serialises every profile call in the process behind one lock; so do we.
std::mutex& ProfileLock() {
  // A function-local static is built once, on first use, and that first construction is
  // thread-safe.
  static std::mutex lock;
  return lock;
}

// The file's lines; nullopt when it is missing or cannot be read.
std::optional<IniText> Load(std::wstring_view file) {
  std::string bytes;
  // An empty file name counts as missing without any file system call.
  if (file.empty() || !fs::ReadWholeFile(file, bytes)) return std::nullopt;
  return IniText::FromFile(bytes);
}

std::wstring_view WithoutMatchingQuotes(std::wstring_view value) {
  // Two characters at least are needed, so a lone quote stays: "\"" reads as "\"", while "''"
  // reads as "".
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  return value;
}

std::wstring_view WithoutTrailingSpaces(std::wstring_view text) {
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  return text;
}

std::wstring ReadValue(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                       std::wstring_view file) {
  std::lock_guard lock(ProfileLock());
  if (const auto text = Load(file)) {
    if (auto value = text->Find(section, key)) return std::wstring(WithoutMatchingQuotes(*value));
  }
  // Only spaces are removed from the default, not tabs: " d  " gives " d".
  return std::wstring(WithoutTrailingSpaces(defaultValue));
}

template <typename Edit>
bool EditFile(std::wstring_view section, std::wstring_view file, Edit edit) {
  // These checks run before the lock and before any read, so a refused call touches no file.
  if (file.empty() || TrimIniBlanks(section).empty()) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(ProfileLock());
  std::optional<IniText> text = Load(file);
  // A file that exists but cannot be read must not be replaced by one holding only this key.
  if (!text && fs::PathFileExists(file)) return false;
  // A missing file starts as an empty text in code page 936, which is then written with no mark.
  if (!text) text = IniText::FromFile({});
  // Only Set can answer false here, for a line break, and nothing has been written yet at that
  // point.
  if (!edit(*text)) return FailWith(ERROR_INVALID_PARAMETER);
  return fs::ReplaceFileAtomically(file, text->ToFile());
}

// RtlUnicodeStringToInteger in base 0: blanks, a sign, an optional 0x/0o/0b prefix, digits up to the first other
// character; arithmetic wraps as the 32-bit result does.
std::uint32_t ParseProfileInteger(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] <= L' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  unsigned base = 10;
  // A prefix needs a character after the '0', and only lowercase x, o and b count: "0X1F" stays
  // base 10 and reads as 0.
  if (i + 1 < text.size() && text[i] == L'0') {
    const wchar_t marker = text[i + 1];
    base = marker == L'x' ? 16 : marker == L'o' ? 8 : marker == L'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // 99 marks a non-digit; a letter counts only when it is below the base, so "12abc" in base 10
    // stops at 'a' and gives 12.
    unsigned digit = 99;
    if (c >= L'0' && c <= L'9') digit = static_cast<unsigned>(c - L'0');
    if (c >= L'a' && c <= L'f') digit = static_cast<unsigned>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F') digit = static_cast<unsigned>(c - L'A' + 10);
    if (digit >= base) break;
    value = value * base + digit;
  }
  // Negation wraps in 32 bits: "-5" gives 4294967291.
  return negative ? 0u - value : value;
}

}  // namespace

std::uint32_t GetPrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                                      wchar_t* buffer, std::uint32_t size, std::wstring_view file) {
  // A null or zero-size buffer returns before the file is read.
  if (buffer == nullptr || size == 0) return 0;
  // The string form has already been cut to size-1, so the characters and the terminator fit in
  // `size`.
  const std::wstring value = GetPrivateProfileString(section, key, defaultValue, size, file);
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = L'\0';
  return static_cast<std::uint32_t>(value.size());
}

std::wstring GetPrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                                     std::uint32_t size, std::wstring_view file) {
  if (size == 0) return {};
  std::wstring value = ReadValue(section, key, defaultValue, file);
  // With size 4, "abcdef" becomes "abc".
  if (value.size() > size - 1) value.resize(size - 1);
  return value;
}

std::uint32_t GetPrivateProfileInt(std::wstring_view section, std::wstring_view key, int defaultValue,
                                   std::wstring_view file) {
  const std::wstring value = ReadValue(section, key, L"", file);
  // An empty value ("k=") gives the default here, just as a missing key does, unlike the string
  // form.
  if (value.empty()) return static_cast<std::uint32_t>(defaultValue);
  return ParseProfileInteger(value);
}

bool WritePrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                               std::wstring_view file) {
  return EditFile(section, file, [&](IniText& text) { return text.Set(section, key, value); });
}

bool DeletePrivateProfileKey(std::wstring_view section, std::wstring_view key, std::wstring_view file) {
  return EditFile(section, file, [&](IniText& text) {
    text.RemoveKey(section, key);
    return true;
  });
}

bool DeletePrivateProfileSection(std::wstring_view section, std::wstring_view file) {
  return EditFile(section, file, [&](IniText& text) {
    text.RemoveSection(section);
    return true;
  });
}

}  // namespace platform::ini
