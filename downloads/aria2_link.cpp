/*
 * Sorts text given to the download engine into http links, magnets and torrent paths, unwraps
 * thunder links, and derives each task's file name. Classification tries http and https first,
 * then magnets, which count only when MagnetInfoHash finds a hash that reads, then torrent paths.
 * Every hash passes through NormalizeInfoHash.
 */
#include "downloads/aria2_link.h"

#include <cwctype>

#include "platform/text/text.h"
#include "service/base64.h"

namespace {

constexpr std::wstring_view kThunderScheme = L"thunder://";
constexpr std::wstring_view kBtihField = L"xt=urn:btih:";
// A hash is 160 bits here: 40 hex digits at 4 bits each, or 32 base32 digits at 5 bits each.
constexpr std::size_t kHexHashLength = 40;
constexpr std::size_t kBase32HashLength = 32;

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

// Quotes anywhere are dropped first, then the text must end in exactly lower-case ".torrent", so
// "demo.torrent.txt" fails; text starting with "http" never counts.
bool IsTorrentFilePath(std::wstring_view text) {
  if (text.starts_with(L"http")) return false;
  std::wstring unquoted;
  for (wchar_t c : text) {
    if (c != L'"') unquoted += c;
  }
  const std::size_t dot = unquoted.rfind(L'.');
  return dot != std::wstring::npos && unquoted.substr(dot) == L".torrent";
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// RFC 4648 base32: A–Z are 0–25, 2–7 are 26–31.
int Base32Digit(wchar_t c) {
  if (c >= L'a' && c <= L'z') return c - L'a';
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'2' && c <= L'7') return c - L'2' + 26;
  return -1;
}

// Shifts each 5-bit digit into bits and emits a hex digit whenever 4 or more are pending, keeping
// the rest: "ZZ" is 25, 25, giving 'c' then 'e' with two bits left. Any character outside the
// alphabet voids the whole result.
std::wstring HexFromBase32(std::wstring_view hash) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring hex;
  unsigned bits = 0;
  int bitCount = 0;
  for (wchar_t c : hash) {
    const int digit = Base32Digit(c);
    if (digit < 0) return {};
    bits = (bits << 5) | static_cast<unsigned>(digit);
    bitCount += 5;
    while (bitCount >= 4) {
      bitCount -= 4;
      hex += kHex[(bits >> bitCount) & 15];
    }
  }
  return hex;
}

// Cuts at the first ? or # before looking for the last slash, so a slash in the query is ignored;
// a path ending in / gives an empty name.
std::wstring HttpFileName(std::wstring_view link) {
  const std::size_t end = link.find_first_of(L"?#");
  std::wstring_view path = link.substr(0, end);
  const std::size_t slash = path.rfind(L'/');
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

EngineLinkKind ClassifyEngineLink(std::wstring_view link) {
  // http is tried first, so an http link ending in .torrent is a download, not a torrent file.
  if (StartsWithNoCase(link, L"http://") || StartsWithNoCase(link, L"https://")) return EngineLinkKind::Http;
  if (StartsWithNoCase(link, L"magnet:?")) {
    return MagnetInfoHash(link).empty() ? EngineLinkKind::None : EngineLinkKind::Magnet;
  }
  if (IsTorrentFilePath(link)) return EngineLinkKind::Torrent;
  return EngineLinkKind::None;
}

std::wstring DecodeThunderLink(std::wstring_view link) {
  if (!StartsWithNoCase(link, kThunderScheme)) return {};
  std::wstring_view encoded = link.substr(kThunderScheme.size());
  while (!encoded.empty() && encoded.back() == L'/') encoded.remove_suffix(1);
  const std::string bytes = service::Base64DecodeWide(encoded);
  // At least 4 bytes so AA and ZZ cannot overlap; "AAZZ" passes and yields an empty link.
  if (bytes.size() < 4 || !bytes.starts_with("AA") || !bytes.ends_with("ZZ")) return {};
  // Thunder links come from pages in the ANSI code page.
  return platform::text::AnsiToWide(std::string_view(bytes).substr(2, bytes.size() - 4));
}

std::wstring EngineFileNameForLink(EngineLinkKind kind, std::wstring_view link) {
  switch (kind) {
    case EngineLinkKind::Http:
      return HttpFileName(link);
    case EngineLinkKind::Torrent: {
      const std::size_t separator = link.find_last_of(L"\\/");
      return std::wstring(separator == std::wstring_view::npos ? link : link.substr(separator + 1));
    }
    case EngineLinkKind::Magnet: {
      const std::wstring hash = MagnetInfoHash(link);
      return hash.empty() ? std::wstring() : std::wstring(kMetadataPrefix) + hash;
    }
    case EngineLinkKind::None:
      break;
  }
  return {};
}

std::wstring MagnetInfoHash(std::wstring_view magnet) {
  const std::size_t query = magnet.find(L'?');
  if (query == std::wstring_view::npos) return {};
  std::wstring_view rest = magnet.substr(query + 1);
  // Fields split at &, so a tracker address after the hash cannot join it; a btih field whose hash
  // does not read is passed over for a later one.
  while (!rest.empty()) {
    const std::size_t amp = rest.find(L'&');
    const std::wstring_view field = rest.substr(0, amp);
    if (StartsWithNoCase(field, kBtihField)) {
      const std::wstring hash = NormalizeInfoHash(field.substr(kBtihField.size()));
      if (!hash.empty()) return hash;
    }
    if (amp == std::wstring_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}

std::wstring NormalizeInfoHash(std::wstring_view hash) {
  if (hash.size() == kHexHashLength) {
    std::wstring hex;
    for (wchar_t c : hash) {
      if (HexDigit(c) < 0) return {};
      hex += static_cast<wchar_t>(std::towlower(c));
    }
    return hex;
  }
  if (hash.size() == kBase32HashLength) return HexFromBase32(hash);
  return {};
}
