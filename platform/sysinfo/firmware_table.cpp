#include "platform/sysinfo/firmware_table.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/sysinfo/sysfs_root.h"

namespace platform::sysinfo {
namespace {

namespace fs = std::filesystem;

// Far above any real table (SMBIOS 2 tables are limited to 64 KiB); a bound for what is read into memory.
constexpr std::uintmax_t kMaxTableSize = 16u << 20;

struct SmbiosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t dmiRevision = 0;
};

std::optional<std::vector<std::uint8_t>> ReadFile(const fs::path& file, std::uintmax_t maxSize) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error || size > maxSize) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.size() > maxSize) {
    return std::nullopt;
  }
  return bytes;
}

fs::path FirmwareFolder() { return fs::path(GetSysfsRoot()) / "firmware" / "dmi" / "tables"; }

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view anchor) {
  return bytes.size() >= anchor.size() && std::equal(anchor.begin(), anchor.end(), bytes.begin());
}

// The version from the entry point: "_SM3_" (major at 7, minor at 8, document revision at 9) or "_SM_" (major at
// 6, minor at 7). Without a readable entry point the table is taken as a current one.
SmbiosVersion ReadSmbiosVersion() {
  constexpr SmbiosVersion kAssumed{3, 0, 0};
  auto entry = ReadFile(FirmwareFolder() / "smbios_entry_point", 4096);
  if (!entry) {
    return kAssumed;
  }
  if (StartsWith(*entry, "_SM3_") && entry->size() >= 10) {
    return {(*entry)[7], (*entry)[8], (*entry)[9]};
  }
  if (StartsWith(*entry, "_SM_") && entry->size() >= 8) {
    return {(*entry)[6], (*entry)[7], 0};
  }
  return kAssumed;
}

std::vector<std::uint8_t> WithHeader(const SmbiosVersion& version, const std::vector<std::uint8_t>& table) {
  const auto length = static_cast<std::uint32_t>(table.size());
  std::vector<std::uint8_t> out;
  out.reserve(kRawSmbiosHeaderSize + table.size());
  for (std::uint8_t byte : {std::uint8_t{0}, version.major, version.minor, version.dmiRevision}) {
    out.push_back(byte);
  }
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" to its 16 bytes in text order.
std::optional<std::array<std::uint8_t, 16>> ParseUuidText(std::string_view text) {
  constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != kShape.size()) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 16> bytes{};
  std::size_t out = 0;
  for (std::size_t i = 0; i < kShape.size();) {
    if (kShape[i] == '-') {
      if (text[i] != '-') {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return bytes;
}

// From SMBIOS 2.6 on, the first three UUID fields are stored little-endian and the kernel prints them swapped back.
void ToStoredOrder(std::array<std::uint8_t, 16>& uuid) {
  std::reverse(uuid.begin(), uuid.begin() + 4);
  std::reverse(uuid.begin() + 4, uuid.begin() + 6);
  std::reverse(uuid.begin() + 6, uuid.begin() + 8);
}

bool PrintsSwappedFields(const SmbiosVersion& version) {
  return version.major > 2 || (version.major == 2 && version.minor >= 6);
}

std::vector<std::uint8_t> SystemInformationTable(const std::array<std::uint8_t, 16>& uuid) {
  // Type 1, length 27, handle 0x0001, no strings; the UUID at offset 8; wake-up type "power switch"; then the
  // end of the string set. After it the end-of-table structure: type 127, length 4, handle 0xFFFE.
  constexpr std::array<std::uint8_t, 8> kHead{1, 27, 1, 0, 0, 0, 0, 0};
  constexpr std::array<std::uint8_t, 11> kTail{6, 0, 0, 0, 0, 127, 4, 0xFE, 0xFF, 0, 0};
  std::vector<std::uint8_t> table;
  table.reserve(kHead.size() + uuid.size() + kTail.size());
  table.insert(table.end(), kHead.begin(), kHead.end());
  table.insert(table.end(), uuid.begin(), uuid.end());
  table.insert(table.end(), kTail.begin(), kTail.end());
  return table;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> GetSystemFirmwareTable() {
  auto table = ReadFile(FirmwareFolder() / "DMI", kMaxTableSize);
  if (!table || table->empty()) {
    return std::nullopt;
  }
  return WithHeader(ReadSmbiosVersion(), *table);
}

std::optional<std::vector<std::uint8_t>> QueryRawSmbiosTables() {
  auto text = ReadFile(fs::path(GetSysfsRoot()) / "class" / "dmi" / "id" / "product_uuid", 8192);
  if (!text) {
    return std::nullopt;
  }
  std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
  while (!view.empty() && (view.back() == '\n' || view.back() == '\r')) {
    view.remove_suffix(1);
  }
  auto uuid = ParseUuidText(view);
  if (!uuid) {
    return std::nullopt;
  }
  const SmbiosVersion version = ReadSmbiosVersion();
  if (PrintsSwappedFields(version)) {
    ToStoredOrder(*uuid);
  }
  return WithHeader(version, SystemInformationTable(*uuid));
}

}  // namespace platform::sysinfo
