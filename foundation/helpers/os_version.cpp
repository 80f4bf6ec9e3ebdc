/*
 * Works out a Windows version code from the platform's version records and keeps it.
 * ComputeOsVersionCode reads the extended record, falling back to the plain one, and splits 9x
 * from NT. For NT workstations past 6.1 it replaces the record's numbers with those from ntdll or
 * from the kernel file's version. GetOsVersionCode and GetOsCodeWithBitness keep their readings in
 * atomics; the second maps the code to another scale and adds one on a 64-bit processor.
 * ForgetOsVersionForTesting clears both kept values.
 */
#include "foundation/helpers/os_version.h"

#include <atomic>
#include <cstdint>
#include <iterator>

#include "foundation/helpers/path_helpers.h"
#include "platform/sysinfo/windows_version.h"

namespace {

namespace sysinfo = platform::sysinfo;

constexpr std::uint32_t kWindowsMe = 0x045A;  // 4.90 in the high word of a 9x build field
constexpr std::uint32_t kLastBuildBefore11 = 21995;

// Cached without a lock: concurrent first calls compute the same values.
std::atomic<int> cachedVersionCode{0};
std::atomic<int> cachedBitness{-1};

struct TrueVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

bool ReadTrueVersion(TrueVersion& version) {
  if (auto numbers = sysinfo::RtlGetNtVersionNumbers()) {
    // Only the low 16 bits of the build are kept; the upper bits are dropped.
    version = {numbers->major, numbers->minor, numbers->build & 0xFFFF};
    return true;
  }
  std::uint32_t versionMs = 0;
  std::uint32_t versionLs = 0;
  if (!GetFileVersion(GetSystemDirectoryPath() + L"ntoskrnl.exe", versionMs, versionLs)) return false;
  // The file version carries only major and minor, and the build is set to 0, so NT 10.0 found
  // this way always gives 12.
  version = {versionMs >> 16, versionMs & 0xFFFF, 0};
  return true;
}

// Only 6.3, 6.4 and 10.0 get their own codes. 6.2 and any other number, such as 10.1 or 11.0, give
// 10. 10.0 build 22631 is above 21995 and gives 13.
int CodeFromTrueVersion(const TrueVersion& version) {
  if (version.major == 6) {
    if (version.minor == 3) return 11;
    if (version.minor == 4) return 12;
    return 10;
  }
  if (version.major == 10 && version.minor == 0) return version.build > kLastBuildBefore11 ? 13 : 12;
  return 10;
}

int CodeFromNtRecord(const sysinfo::OsVersionRecord& record) {
  bool workstation = record.productType == sysinfo::kProductWorkstation;
  // Checked first, so NT 3.x also gives 4.
  if (record.major <= 4) return 4;
  if (record.major == 5) {
    switch (record.minor) {
      case 0: return 3;
      case 1: return 6;
      case 2: return 5;
      default: return 0;
    }
  }
  if (record.major == 6 && record.minor == 0) return workstation ? 7 : 9;
  if (record.major == 6 && record.minor == 1) return workstation ? 8 : 9;
  // Past 6.1, only workstations are placed: servers and domain controllers give 0 without the true
  // version being read.
  if (!workstation) return 0;
  TrueVersion version;
  // With neither the ntdll reader nor a readable kernel file, the code is 10.
  if (!ReadTrueVersion(version)) return 10;
  return CodeFromTrueVersion(version);
}

}  // namespace

int ComputeOsVersionCode() {
  auto record = sysinfo::GetVersionEx(sysinfo::VersionRecord::Extended);
  // The plain record is tried only when the extended one cannot be read.
  if (!record) record = sysinfo::GetVersionEx(sysinfo::VersionRecord::Plain);
  if (!record) return 0;
  // The 9x version sits in the high word of build: 0x045A0BB8 >> 16 = 0x045A, which is not below
  // kWindowsMe and gives 2, while 0x040A gives 1.
  if (record->platformId == sysinfo::kPlatformWindows9x) return (record->build >> 16) < kWindowsMe ? 1 : 2;
  if (record->platformId != sysinfo::kPlatformWindowsNt) return 0;
  return CodeFromNtRecord(*record);
}

bool ComputeIs64BitWindows() {
  auto architecture = sysinfo::GetNativeProcessorArchitecture();
  if (!architecture) return false;
  // Only these three count; any other architecture, ARM64 included, or an unreadable one gives
  // false.
  return *architecture == sysinfo::kArchitectureIa64 || *architecture == sysinfo::kArchitectureAlpha64 ||
         *architecture == sysinfo::kArchitectureAmd64;
}

int GetOsVersionCode() {
  // Relaxed order is enough: the value stands alone, and racing first callers store the same code.
  int code = cachedVersionCode.load(std::memory_order_relaxed);
  if (code == 0) {
    code = ComputeOsVersionCode();
    cachedVersionCode.store(code, std::memory_order_relaxed);
  }
  return code;
}

int GetOsCodeWithBitness() {
  // Indexed by version code: codes 0 to 5 map to 0, and codes 6 to 13 map to the odd numbers 1 to
  // 15.
  static const int kMapped[] = {0, 0, 0, 0, 0, 0, 1, 3, 5, 7, 9, 11, 13, 15};
  int code = GetOsVersionCode();
  int mapped = code >= 0 && code < static_cast<int>(std::size(kMapped)) ? kMapped[code] : 0;
  int bitness = cachedBitness.load(std::memory_order_relaxed);
  if (bitness < 0) {
    bitness = ComputeIs64BitWindows() ? 1 : 0;
    cachedBitness.store(bitness, std::memory_order_relaxed);
  }
  // Code 12 on an x64 machine gives 13 + 1 = 14.
  return mapped + bitness;
}

void ForgetOsVersionForTesting() {
  cachedVersionCode.store(0, std::memory_order_relaxed);
  cachedBitness.store(-1, std::memory_order_relaxed);
}
