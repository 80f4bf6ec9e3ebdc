#pragma once
// The machine identifier: 16 characters that stay the same across starts on one machine and survive the change of
// some hardware. Its 12-byte record holds three 16-bit CRC-16/XMODEM hashes of hardware identifiers (permanent
// addresses of PCI network adapters first, then firmware system UUIDs, random words for what is missing), the
// creation time and a CRC-16 of those 10 bytes; the text is its base64 with '-' for '+' and '_' for '/'.
// A stored identifier is valid when any hardware identifier present now hashes to one of its words.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

inline constexpr std::size_t kHardwareIdCapacity = 6;

// "%.2X-%.2X-…" of the permanent addresses of PCI network adapters, in adapter order, at most capacity.
bool GetMacAddresses(std::vector<std::string>& slots, std::size_t capacity = kHardwareIdCapacity);
bool IsPciNetworkAdapter(const std::string& adapterName);
// "%08x%08x%08x%08x" of the UUIDs of the firmware's system-information structures, at most capacity. False when
// no firmware table can be read.
bool GetSmbiosSystemUuids(std::vector<std::string>& slots, std::size_t capacity = kHardwareIdCapacity);
// The second source of the firmware table, when the first cannot be read.
bool QuerySmbiosByWmi(std::vector<std::uint8_t>& table);
// The walk over a raw firmware table (8-byte header, then the structures). Every read stays inside the table: a
// structure whose formatted area or strings run past the end ends the walk, and a system-information structure
// too short to hold a UUID gives none.
std::vector<std::string> FindSmbiosSystemUuids(const std::vector<std::uint8_t>& table, std::size_t capacity);

bool MakeMachineUuid(std::string& uuid);
bool CheckMachineUuid(std::string_view uuid);

struct MachineUuidRecord {
  std::array<std::uint16_t, 3> words{};
  std::uint32_t creationTime = 0;
};
std::string EncodeMachineUuid(const MachineUuidRecord& record);
// nullopt unless the text has 16 characters that decode to 12 bytes whose check value matches.
std::optional<MachineUuidRecord> DecodeMachineUuid(std::string_view uuid);

}  // namespace service
