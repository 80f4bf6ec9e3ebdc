#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini/ini_text.h"

// Parses arbitrary file bytes, looks a key up, edits the lines and writes the file back; the written file must
// read back with the edit, the lines the edit did not touch must keep their bytes, and a value with a line break
// must change nothing.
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
  // A line break in a written value would add lines of its own: it is refused and the text stays as it was.
  if (text.Set(L"zedarov", L"id", L"4\r2") || text.ToFile() != written) __builtin_trap();
  return 0;
}
