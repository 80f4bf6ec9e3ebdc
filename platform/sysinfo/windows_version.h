#pragma once
// The Windows version as the program reads it: a version record as GetVersionEx gives it to a program without a
// compatibility declaration (6.2 for every true version from 6.2 on), the true numbers from ntdll's
// RtlGetNtVersionNumbers, and the native processor architecture. Each source can be absent, as on some Windows
// versions. The machine described is configurable for the process (tests, the VZ_WINDOWS_VERSION variable);
// by default it is a Windows 10 x64 workstation, build 19045.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::sysinfo {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows9x = 1;
inline constexpr std::uint32_t kPlatformWindowsNt = 2;

inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;

inline constexpr std::uint16_t kArchitectureIntel = 0;
inline constexpr std::uint16_t kArchitectureArm = 5;
inline constexpr std::uint16_t kArchitectureIa64 = 6;
inline constexpr std::uint16_t kArchitectureAlpha64 = 7;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;
inline constexpr std::uint16_t kArchitectureArm64 = 12;

// The machine the readers describe.
struct WindowsVersionConfig {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 19045;  // for Windows 9x the whole build field (its high word holds major.minor)
  std::uint32_t platformId = kPlatformWindowsNt;
  std::uint8_t productType = kProductWorkstation;
  bool versionReadable = true;       // false: GetVersionEx fails with either record
  bool extendedRecordReadable = true; // false: only the plain record (no product type) reads
  bool hasNtVersionNumbers = true;   // ntdll exports RtlGetNtVersionNumbers
  bool hasNativeSystemInfo = true;   // kernel32 exports GetNativeSystemInfo
  std::uint16_t architecture = kArchitectureAmd64;
};

// What GetVersionEx fills in. productType is 0 when only the plain record could be read.
struct OsVersionRecord {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platformId = 0;
  std::uint8_t productType = 0;
};

enum class VersionRecord { Extended, Plain };

// GetVersionEx with the given record; nullopt when the call fails.
std::optional<OsVersionRecord> GetVersionEx(VersionRecord record);

// RtlGetNtVersionNumbers: the true major, minor and build. As on Windows, the build carries flag bits in its high
// nibble (0xF0000000 on a release build); callers keep the low 16 bits. nullopt when ntdll lacks the function.
struct NtVersionNumbers {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};
std::optional<NtVersionNumbers> RtlGetNtVersionNumbers();

// GetNativeSystemInfo's processor architecture; nullopt when kernel32 lacks the function.
std::optional<std::uint16_t> GetNativeProcessorArchitecture();

// The machine described from now on in this process, or back to the start-up one (the default, or what
// VZ_WINDOWS_VERSION says).
void SetWindowsVersionConfig(const WindowsVersionConfig& config);
void ResetWindowsVersionConfig();
WindowsVersionConfig GetWindowsVersionConfig();

// VZ_WINDOWS_VERSION: "major.minor.build" optionally followed by comma-separated words: "server", "dc", "x86",
// "arm64", "9x", "no-rtl", "no-native", "no-extended", "unreadable". nullopt when the text is not of that form.
std::optional<WindowsVersionConfig> ParseWindowsVersionConfig(std::string_view text);

}  // namespace platform::sysinfo
