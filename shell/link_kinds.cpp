#include "shell/link_kinds.h"

#include <algorithm>

namespace {

std::wstring WithoutQuotes(std::wstring text) {
  std::erase(text, L'"');
  return text;
}

}  // namespace

bool IsDownloadLink(std::wstring_view text) {
  return text.starts_with(L"http") || text.starts_with(L"magnet:?xt=") || text.find(L"thunder://") != std::wstring_view::npos;
}

bool IsTorrentFile(std::wstring_view text) {
  if (text.starts_with(L"http")) return false;
  const std::wstring plain = WithoutQuotes(std::wstring(text));
  const std::size_t dot = plain.rfind(L'.');
  const std::wstring_view suffix = dot == std::wstring::npos ? std::wstring_view(plain) : std::wstring_view(plain).substr(dot);
  return suffix == L".torrent";
}

std::wstring NormalizeDownloadLink(std::wstring text) {
  if (text.find(L"thunder:") != std::wstring::npos) text.erase(text.size() >= 2 ? text.size() - 2 : 0);
  return WithoutQuotes(std::move(text));
}
