/*
 * Opens the key for reading in the requested view, reads the named value into a 4096-byte buffer,
 * closes the key, and turns the bytes it got back into text with RegStringFromBytes. A failed open
 * or read gives nullopt.
 */
#include "platform/registry/registry_text_testing.h"

#include <cstdint>
#include <vector>

namespace platform::registry {

std::optional<std::wstring> ReadRegistryTextForTest(HKEY root, const std::wstring& key_path, const wchar_t* name,
                                                   REGSAM view) {
  HKEY key{};
  if (RegOpenKeyExW(root, key_path, 0, KEY_READ | view, &key) != 0) return std::nullopt;
  std::vector<std::uint8_t> data(4096);
  auto size = static_cast<std::uint32_t>(data.size());
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, data.data(), &size);
  RegCloseKey(key);
  if (status != 0) return std::nullopt;
  return RegStringFromBytes(data.data(), size);
}

}  // namespace platform::registry
