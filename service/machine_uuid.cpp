/*
 * Builds and checks the 16-character machine identifier. Hardware identifiers come from two
 * sources: permanent addresses of PCI network adapters, and SMBIOS system UUIDs, read from the
 * firmware table or, failing that, through WMI. MakeMachineUuid hashes up to three of them, pads
 * with random words, appends the creation time, and encodes the record together with its CRC.
 * CheckMachineUuid decodes a stored identifier and accepts it when any identifier read now hashes
 * to one of its words. Both use Hash, so changing it invalidates every stored identifier.
 */
#include "service/machine_uuid.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/sysinfo/firmware_table.h"
#include "platform/sysinfo/network_adapters.h"
#include "service/base64.h"
#include "service/checksums.h"

namespace service {
namespace {

// Base64 of 12 bytes is exactly 16 characters with no '=' padding.
constexpr std::size_t kUuidLength = 16;
// Layout: three 16-bit words (bytes 0 to 5), a 32-bit time (6 to 9), and a 16-bit check (10 to
// 11), all little-endian.
constexpr std::size_t kRecordSize = 12;
constexpr std::size_t kCheckedSize = 10;
constexpr std::uint8_t kSystemInformation = 1;
constexpr std::uint8_t kEndOfTable = 127;
// An SMBIOS structure starts with type (1 byte), length (1 byte) and handle (2 bytes).
constexpr std::size_t kStructureHeader = 4;
// In a type-1 structure the 16-byte UUID spans offsets 8 to 23, so the structure's length must be
// at least 24.
constexpr std::size_t kUuidOffset = 8;
constexpr std::size_t kUuidEnd = 24;

// 17 characters plus NUL. The output is uppercase with dashes, for example "00-1A-2B-3C-4D-5E".
std::string FormatAddress(const platform::sysinfo::HardwareAddress& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

// Each 4-byte group is read as a little-endian value and printed as 8 lowercase hex digits, so
// bytes 01 02 03 04 give "04030201". That is 32 characters plus NUL.
std::string FormatSystemUuid(const std::uint8_t* bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes), 16);
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", ReadLe32(raw.substr(0)), ReadLe32(raw.substr(4)),
                ReadLe32(raw.substr(8)), ReadLe32(raw.substr(12)));
  return text;
}

// The offset after the string set that starts at `at` (ended by two NUL bytes); nullopt when it runs off the end.
std::optional<std::size_t> SkipStrings(const std::vector<std::uint8_t>& table, std::size_t at) {
  // The bound keeps table[at + 1] in range. A structure with no strings has its two NULs right at
  // `at`, so the result is at + 2.
  for (; at + 1 < table.size(); ++at) {
    if (table[at] == 0 && table[at + 1] == 0) {
      return at + 2;
    }
  }
  return std::nullopt;
}

std::uint16_t RandomWord() {
  std::uint16_t word = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof word) != 1) {
    // Fallback when OpenSSL fails: the truncating cast keeps the low 16 bits of the steady clock
    // count.
    word = static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return word;
}

std::uint16_t Hash(const std::string& id) { return Crc16Xmodem(id); }

// Adapter addresses come first, then firmware UUIDs, each list up to the default capacity. A
// failing source leaves its list empty because both readers clear their output first.
std::vector<std::string> ReadHardwareIds() {
  std::vector<std::string> macs;
  std::vector<std::string> uuids;
  GetMacAddresses(macs);
  GetSmbiosSystemUuids(uuids);
  macs.insert(macs.end(), uuids.begin(), uuids.end());
  return macs;
}

// The check is computed over the first 10 bytes, before it is appended. DecodeMachineUuid reverses
// this layout.
std::string RecordBytes(const MachineUuidRecord& record) {
  std::string bytes;
  for (std::uint16_t word : record.words) {
    bytes.push_back(static_cast<char>(word));
    bytes.push_back(static_cast<char>(word >> 8));
  }
  bytes += Le32Bytes(record.creationTime);
  const std::uint16_t check = Crc16Xmodem(bytes);
  bytes.push_back(static_cast<char>(check));
  bytes.push_back(static_cast<char>(check >> 8));
  return bytes;
}

// The caller must ensure that at + 1 is inside bytes.
std::uint16_t ReadLe16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

bool IsPciNetworkAdapter(const std::string& adapterName) {
  return platform::sysinfo::GetNetworkAdapterBus(adapterName) == platform::sysinfo::AdapterBus::Pci;
}

// Capacity counts only addresses actually added. Non-PCI adapters and adapters with no permanent
// address are skipped. The result is false only when the adapter list cannot be read.
bool GetMacAddresses(std::vector<std::string>& slots, std::size_t capacity) {
  slots.clear();
  auto adapters = platform::sysinfo::ListNetworkAdapters();
  if (!adapters) {
    return false;
  }
  for (const auto& name : *adapters) {
    if (slots.size() >= capacity) {
      break;
    }
    if (!IsPciNetworkAdapter(name)) {
      continue;
    }
    if (auto address = platform::sysinfo::QueryPermanentAddress(name)) {
      slots.push_back(FormatAddress(*address));
    }
  }
  return true;
}

bool QuerySmbiosByWmi(std::vector<std::uint8_t>& table) {
  auto raw = platform::sysinfo::QueryRawSmbiosTables();
  if (!raw) {
    return false;
  }
  table = std::move(*raw);
  return true;
}

// The WMI source is tried only when the firmware table call fails. An empty result with true means
// a table was read but held no usable type-1 structure.
bool GetSmbiosSystemUuids(std::vector<std::string>& slots, std::size_t capacity) {
  slots.clear();
  std::vector<std::uint8_t> table;
  if (auto firmware = platform::sysinfo::GetSystemFirmwareTable()) {
    table = std::move(*firmware);
  } else if (!QuerySmbiosByWmi(table)) {
    return false;
  }
  slots = FindSmbiosSystemUuids(table, capacity);
  return true;
}

// The walk starts past the raw header. A length below 4 would keep the walk from advancing, so it
// stops; type 127 stops it too. Each step then skips the string set that follows the formatted
// area.
std::vector<std::string> FindSmbiosSystemUuids(const std::vector<std::uint8_t>& table, std::size_t capacity) {
  std::vector<std::string> uuids;
  std::size_t at = platform::sysinfo::kRawSmbiosHeaderSize;
  while (uuids.size() < capacity && at + kStructureHeader <= table.size()) {
    const std::uint8_t type = table[at];
    const std::size_t length = table[at + 1];
    if (length < kStructureHeader || at + length > table.size() || type == kEndOfTable) {
      break;
    }
    if (type == kSystemInformation && length >= kUuidEnd) {
      uuids.push_back(FormatSystemUuid(table.data() + at + kUuidOffset));
    }
    auto next = SkipStrings(table, at + length);
    if (!next) {
      break;
    }
    at = *next;
  }
  return uuids;
}

// The character swaps map the base64 output onto '-' and '_', and DecodeMachineUuid undoes them
// before decoding.
std::string EncodeMachineUuid(const MachineUuidRecord& record) {
  std::string text = Base64Encode(RecordBytes(record));
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

// The length is checked before any decoding. Anything that does not decode to exactly 12 bytes
// with a matching check is rejected.
std::optional<MachineUuidRecord> DecodeMachineUuid(std::string_view uuid) {
  if (uuid.size() != kUuidLength) {
    return std::nullopt;
  }
  std::string text(uuid);
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  const std::string bytes = Base64Decode(text);
  if (bytes.size() != kRecordSize ||
      Crc16Xmodem(std::string_view(bytes).substr(0, kCheckedSize)) != ReadLe16(bytes, kCheckedSize)) {
    return std::nullopt;
  }
  MachineUuidRecord record;
  for (std::size_t i = 0; i < record.words.size(); ++i) {
    record.words[i] = ReadLe16(bytes, 2 * i);
  }
  // The creation time sits in bytes 6 to 9.
  record.creationTime = ReadLe32(std::string_view(bytes).substr(6));
  return record;
}

// Never returns false; missing hardware is replaced by random words. Example: one address and one
// firmware UUID give two hashes and one random word. The time is Unix seconds truncated to 32
// bits.
bool MakeMachineUuid(std::string& uuid) {
  std::vector<std::string> macs;
  std::vector<std::string> firmware;
  GetMacAddresses(macs);
  GetSmbiosSystemUuids(firmware);
  MachineUuidRecord record;
  std::size_t filled = 0;
  // Three or more addresses fill every word, and the firmware UUIDs are then never used.
  for (std::size_t i = 0; i < macs.size() && filled < 3; ++i) {
    record.words[filled++] = Hash(macs[i]);
  }
  for (std::size_t i = 0; i < firmware.size() && filled < 3; ++i) {
    record.words[filled++] = Hash(firmware[i]);
  }
  // Random words are unlikely to match any hardware hash, so an identifier made on a machine with
  // no readable hardware fails its next check.
  while (filled < 3) {
    record.words[filled++] = RandomWord();
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  record.creationTime = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  uuid = EncodeMachineUuid(record);
  return true;
}

bool CheckMachineUuid(std::string_view uuid) {
  auto record = DecodeMachineUuid(uuid);
  if (!record) {
    return false;
  }
  // The hardware is read fresh on each call, and one match is enough, so replacing some of it
  // keeps the identifier valid.
  for (const auto& id : ReadHardwareIds()) {
    if (std::find(record->words.begin(), record->words.end(), Hash(id)) != record->words.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace service
