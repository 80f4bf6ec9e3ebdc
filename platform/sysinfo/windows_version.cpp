/*
 * Simulates the Windows version sources from one process-wide WindowsVersionConfig kept behind a
 * mutex. The config is built on first use from VZ_WINDOWS_VERSION, or from the defaults when that
 * variable is unset or unparsable, and can be replaced or reset at any time. Each reader copies
 * the config and derives its answer from it, as the version functions return.
 */
#include "platform/sysinfo/windows_version.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::sysinfo {
namespace {

// What Windows gives a program without a compatibility declaration from 6.2 on.
constexpr std::uint32_t kUndeclaredMajor = 6;
constexpr std::uint32_t kUndeclaredMinor = 2;
constexpr std::uint32_t kUndeclaredBuild = 9200;
// ORed into the build by RtlGetNtVersionNumbers. For example, build 19045 (0x4A65) reads back as
// 0xF0004A65.
constexpr std::uint32_t kReleaseBuildFlags = 0xF0000000;

// Accepts only a whole unsigned decimal. Empty text, a sign, any trailing character or a value
// above UINT32_MAX fails: "7601" passes, while "7601a" and "" do not.
bool ParseNumber(std::string_view text, std::uint32_t& out) {
  if (text.empty()) {
    return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

struct ConfigWord {
  std::string_view word;
  void (*apply)(WindowsVersionConfig&);
};

// Each word sets one field, and words apply left to right, so a later word for the same field
// wins: "server,dc" gives a domain controller.
constexpr ConfigWord kConfigWords[] = {
    {"server", [](WindowsVersionConfig& c) { c.productType = kProductServer; }},
    {"dc", [](WindowsVersionConfig& c) { c.productType = kProductDomainController; }},
    {"x86", [](WindowsVersionConfig& c) { c.architecture = kArchitectureIntel; }},
    {"arm64", [](WindowsVersionConfig& c) { c.architecture = kArchitectureArm64; }},
    {"9x", [](WindowsVersionConfig& c) { c.platformId = kPlatformWindows9x; }},
    {"no-rtl", [](WindowsVersionConfig& c) { c.hasNtVersionNumbers = false; }},
    {"no-native", [](WindowsVersionConfig& c) { c.hasNativeSystemInfo = false; }},
    {"no-extended", [](WindowsVersionConfig& c) { c.extendedRecordReadable = false; }},
    {"unreadable", [](WindowsVersionConfig& c) { c.versionReadable = false; }},
};

bool ApplyWord(std::string_view word, WindowsVersionConfig& config) {
  for (const auto& entry : kConfigWords) {
    if (entry.word == word) {
      entry.apply(config);
      return true;
    }
  }
  return false;
}

WindowsVersionConfig StartupConfig() {
  // A variable that fails to parse is ignored silently, and the defaults apply.
  if (const char* text = std::getenv("VZ_WINDOWS_VERSION")) {
    if (auto parsed = ParseWindowsVersionConfig(text)) {
      return *parsed;
    }
  }
  return WindowsVersionConfig{};
}

struct CurrentConfig {
  std::mutex lock;
  // Runs once, on the first call to Current(), so the variable is read at first use. Later changes
  // to it take effect only through ResetWindowsVersionConfig.
  WindowsVersionConfig config = StartupConfig();
};

CurrentConfig& Current() {
  static CurrentConfig current;
  return current;
}

bool AtLeast62(const WindowsVersionConfig& config) {
  // For example, 6.2 and 10.0 pass, while 6.1 and 5.2 do not.
  return config.major > kUndeclaredMajor || (config.major == kUndeclaredMajor && config.minor >= kUndeclaredMinor);
}

}  // namespace

std::optional<OsVersionRecord> GetVersionEx(VersionRecord record) {
  // A copy taken under the lock, so one call sees one consistent config even if another thread
  // replaces it.
  const WindowsVersionConfig config = GetWindowsVersionConfig();
  if (!config.versionReadable || (record == VersionRecord::Extended && !config.extendedRecordReadable)) {
    return std::nullopt;
  }
  OsVersionRecord out{config.major, config.minor, config.build, config.platformId, 0};
  // Only NT is clamped; a 9x config reports its numbers unchanged.
  if (config.platformId == kPlatformWindowsNt && AtLeast62(config)) {
    out.major = kUndeclaredMajor;
    out.minor = kUndeclaredMinor;
    out.build = kUndeclaredBuild;
  }
  if (record == VersionRecord::Extended) {
    out.productType = config.productType;
  }
  return out;
}

std::optional<NtVersionNumbers> RtlGetNtVersionNumbers() {
  const WindowsVersionConfig config = GetWindowsVersionConfig();
  if (!config.hasNtVersionNumbers || config.platformId != kPlatformWindowsNt) {
    return std::nullopt;
  }
  return NtVersionNumbers{config.major, config.minor, config.build | kReleaseBuildFlags};
}

std::optional<std::uint16_t> GetNativeProcessorArchitecture() {
  const WindowsVersionConfig config = GetWindowsVersionConfig();
  if (!config.hasNativeSystemInfo) {
    return std::nullopt;
  }
  return config.architecture;
}

void SetWindowsVersionConfig(const WindowsVersionConfig& config) {
  auto& current = Current();
  std::lock_guard guard(current.lock);
  current.config = config;
}

void ResetWindowsVersionConfig() { SetWindowsVersionConfig(StartupConfig()); }

WindowsVersionConfig GetWindowsVersionConfig() {
  auto& current = Current();
  std::lock_guard guard(current.lock);
  return current.config;
}

std::optional<WindowsVersionConfig> ParseWindowsVersionConfig(std::string_view text) {
  WindowsVersionConfig config;
  const auto comma = text.find(',');
  const std::string_view numbers = text.substr(0, comma);
  const auto dot1 = numbers.find('.');
  // dot2 stays npos when there is no first dot, so both "10" and "10.0" fail the check below.
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : numbers.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || !ParseNumber(numbers.substr(0, dot1), config.major) ||
      !ParseNumber(numbers.substr(dot1 + 1, dot2 - dot1 - 1), config.minor) ||
      !ParseNumber(numbers.substr(dot2 + 1), config.build)) {
    return std::nullopt;
  }
  // A trailing comma leaves rest empty and is accepted. An empty word between two commas fails
  // ApplyWord, as in "10.0.1,,x86".
  std::string_view rest = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  while (!rest.empty()) {
    const auto next = rest.find(',');
    if (!ApplyWord(rest.substr(0, next), config)) {
      return std::nullopt;
    }
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
  }
  return config;
}

}  // namespace platform::sysinfo
