#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/icon_resource.h"

// Reads only inside the input; a picture found is never larger than the input itself plus one icon header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto read = [&bytes](std::uint64_t offset, std::uint32_t length) -> std::optional<std::string> {
    if (offset > bytes.size() || bytes.size() - offset < length) __builtin_trap();
    return bytes.substr(offset, length);
  };
  const std::optional<std::string> picture = ReadIconPicture(read, bytes.size(), 48);
  if (picture && picture->size() > bytes.size() + 22) __builtin_trap();
  return 0;
}
