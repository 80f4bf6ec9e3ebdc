#pragma once
// The raw SMBIOS firmware table in the form Windows hands it out: an 8-byte header (calling method, SMBIOS major
// and minor version, DMI revision, 32-bit little-endian table length) followed by the structure table.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::sysinfo {

inline constexpr std::size_t kRawSmbiosHeaderSize = 8;

// The firmware's own table (GetSystemFirmwareTable 'RSMB'): the DMI table and its entry point from sysfs.
// nullopt when they cannot be read (they are readable by root only).
std::optional<std::vector<std::uint8_t>> GetSystemFirmwareTable();

// The fallback source: a table holding one system-information structure (type 1) whose UUID is the system UUID
// the kernel publishes, followed by the end-of-table structure. nullopt when that UUID cannot be read.
std::optional<std::vector<std::uint8_t>> QueryRawSmbiosTables();

}  // namespace platform::sysinfo
