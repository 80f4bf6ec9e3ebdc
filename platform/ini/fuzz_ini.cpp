#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini/ini_encoding.h"
#include "platform/ini/ini_text.h"

// Parses arbitrary file bytes, looks a key up, edits and writes the text back, and checks that the edit reads back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::ini;
  const auto decoded = DecodeIni(std::string_view(reinterpret_cast<const char*>(data), size));
  IniText text(decoded.text);
  (void)text.Find(L"zedarov", L"id");
  text.Set(L"zedarov", L"id", L"42");
  const std::wstring written = text.ToText();
  if (IniText(written).Find(L"zedarov", L"id") != std::wstring(L"42")) __builtin_trap();
  (void)EncodeIni(written, decoded.encoding);
  return 0;
}
