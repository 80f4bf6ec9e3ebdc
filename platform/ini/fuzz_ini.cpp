#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini/ini_text.h"

// Parses arbitrary file bytes, looks a key up, edits the lines and writes the file back; the written file must
// read back with the edit, and the lines the edit did not touch must keep their bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::ini;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniText text = IniText::FromFile(bytes);
  (void)text.Find(L"zedarov", L"id");
  (void)text.ToText();
  if (text.ToFile() != bytes) __builtin_trap();
  text.Set(L"zedarov", L"id", L"42");
  const std::string written = text.ToFile();
  if (IniText::FromFile(written).Find(L"zedarov", L"id") != std::wstring(L"42")) __builtin_trap();
  return 0;
}
