/*
 * Feeds arbitrary bytes to ParsePeFileVersion and traps when a parse that found nothing still
 * leaves either version half nonzero.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t ms = 0;
  std::uint32_t ls = 0;
  const bool found =
      platform::fs::ParsePeFileVersion(std::string_view(reinterpret_cast<const char*>(data), size), ms, ls);
  if (!found && (ms != 0 || ls != 0)) __builtin_trap();
  return 0;
}
