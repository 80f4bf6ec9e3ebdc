/*
 * Tells start-up texts apart with case-sensitive prefix, substring and suffix tests and character
 * scans. Only the torrent test and the normaliser copy the text, to strip double quotation marks.
 */
#include "shell/link_kinds.h"

#include <algorithm>

namespace {

// Removes every double quotation mark, wherever it stands.
std::wstring WithoutQuotes(std::wstring text) {
  std::erase(text, L'"');
  return text;
}

constexpr std::size_t kGidLength = 16;

// Only ASCII hex digits, in either case.
bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

bool IsEngineCompletionText(std::wstring_view text) {
  // At least 20 characters: 16 hex digits, a space, one digit, a space and one path character.
  if (text.size() < kGidLength + 4 || text[kGidLength] != L' ') return false;
  if (!std::all_of(text.begin(), text.begin() + kGidLength, IsHexDigit)) return false;
  std::size_t end = kGidLength + 1;
  while (end < text.size() && IsDecimalDigit(text[end])) ++end;
  // With "2fb9a1c3d4e5f607 12 Z:\\a", the digits are at 17 and 18, so end is 19, a space, and 20
  // is still inside the text. With "…607 1 ", end + 1 equals the size, so the test fails.
  return end > kGidLength + 1 && end + 1 < text.size() && text[end] == L' ';
}

bool IsDownloadLink(std::wstring_view text) {
  return text.starts_with(L"http") || text.starts_with(L"magnet:?xt=") || text.find(L"thunder://") != std::wstring_view::npos;
}

bool IsTorrentFile(std::wstring_view text) {
  if (text.starts_with(L"http")) return false;
  const std::wstring plain = WithoutQuotes(std::wstring(text));
  const std::size_t dot = plain.rfind(L'.');
  // Without a dot, the whole text is compared, so it can never match.
  const std::wstring_view suffix = dot == std::wstring::npos ? std::wstring_view(plain) : std::wstring_view(plain).substr(dot);
  return suffix == L".torrent";
}

std::wstring NormalizeDownloadLink(std::wstring text) {
  // For "thunder:", the last two characters "r:" go, leaving "thunde".
  if (text.find(L"thunder:") != std::wstring::npos) text.erase(text.size() >= 2 ? text.size() - 2 : 0);
  return WithoutQuotes(std::move(text));
}
