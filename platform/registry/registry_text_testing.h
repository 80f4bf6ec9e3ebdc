#pragma once
// Tests' look at one text value of the registry (what an installer wrote, what an uninstall left).

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace platform::registry {

// The value as text, through the given view (64-bit by default); nullopt when the key or the value is missing.
std::optional<std::wstring> ReadRegistryTextForTest(HKEY root, const std::wstring& key_path, const wchar_t* name,
                                                   REGSAM view = KEY_WOW64_64KEY);

}  // namespace platform::registry
