#include "downloads/download_progress_json.h"

#include <cstdio>

#include "foundation/vqjson/document.h"

std::wstring FormatDownloadSpeed(std::uint32_t bytesPerMs) {
  wchar_t text[64] = {};
  if (bytesPerMs <= 1024) {
    std::swprintf(text, std::size(text), L"%dKB/s", static_cast<int>(bytesPerMs));
  } else {
    // Fixed-point by hand, rounding as printf does (to nearest, ties to even): the text must not depend on the
    // process's locale, whose decimal comma would reach the page.
    const std::uint64_t scaled = static_cast<std::uint64_t>(bytesPerMs) * 10;
    std::uint64_t tenths = scaled / 1024;
    const std::uint64_t rest = scaled % 1024;
    if (rest > 512 || (rest == 512 && tenths % 2 == 1)) ++tenths;
    std::swprintf(text, std::size(text), L"%llu.%lluMB/S", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10));
  }
  return text;
}

std::wstring MakeProgressJson(std::int32_t softId, std::int32_t state, std::int32_t percent, std::wstring_view speed,
                              std::wstring_view installedPath) {
  std::wstring doubled;
  for (wchar_t c : installedPath) {
    doubled += c;
    if (c == L'\\') doubled += L'\\';
  }
  VqJsonEx::Document document;
  document.Member(L"softid").SetInt(softId);
  document.Member(L"filePath").SetString(doubled);
  document.Member(L"progress").SetInt(percent);
  document.Member(L"state").SetInt(state);
  document.Member(L"speed").SetString(speed);
  return document.ToString();
}
