#pragma once
// Value data as the reg command shows it and takes it: type names (REG_SZ, REG_DWORD, …), data as text
// (a dword as 0x…, binary as hex digits, a multi-string joined with "\0").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::registry {

// "REG_SZ" for 1 and so on; an unknown type as "0x…".
std::wstring RegTypeName(std::uint32_t type);
// The type of a name the /t option takes (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ,
// REG_NONE; any case); nullopt for another.
std::optional<std::uint32_t> RegTypeFromName(std::wstring_view name);

// The data as a query line shows it.
std::wstring FormatRegData(std::uint32_t type, std::string_view bytes);
// The bytes of /d text for the type; nullopt when the text does not fit it (a dword out of range, odd hex digits).
std::optional<std::string> ParseRegData(std::uint32_t type, std::wstring_view text);

}  // namespace platform::registry
