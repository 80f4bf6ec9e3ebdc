// The machine the process believes it runs on, for IsWow64Process and the registry's default view.

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/registry/registry.h"
#include "platform/trace/trace.h"

namespace platform::registry {
namespace {

constexpr char kVariable[] = "VZ_WOW64";

// Reads VZ_WOW64. If it is unset, the result is a default-constructed Wow64Config. If it cannot be
// parsed, the result is the same default plus a debug message saying why.
Wow64Config StartupConfig() {
  Wow64Config config;
  if (const char* text = std::getenv(kVariable)) {
    Wow64Config parsed;
    if (ParseWow64Config(text, parsed)) {
      config = parsed;
    } else {
      OutputDebugString("registry: " + Wow64ConfigProblem() + "; a 32-bit process on 64-bit Windows is assumed");
    }
  }
  return config;
}

struct CurrentConfig {
  std::mutex lock;
  // Initialized on the first call of Current(), so the environment is read then rather than at
  // program start. Later changes come only through SetWow64Config or ResetWow64Config.
  Wow64Config config = StartupConfig();
};

CurrentConfig& Current() {
  static CurrentConfig current;
  return current;
}

}  // namespace

// The machine word may be followed only by ",no-iswow64". "64,no-iswow64" gives a 64-bit process
// on 64-bit Windows without IsWow64Process. "64," and "32on63" both fail and leave config
// untouched.
bool ParseWow64Config(std::string_view text, Wow64Config& config) {
  const std::size_t comma = text.find(',');
  const std::string_view machine = text.substr(0, comma);
  Wow64Config parsed;
  if (machine == "32on64") {
    parsed.osIs64Bit = true;
    parsed.processIs64Bit = false;
  } else if (machine == "64") {
    parsed.osIs64Bit = true;
    parsed.processIs64Bit = true;
  } else if (machine == "32") {
    parsed.osIs64Bit = false;
    parsed.processIs64Bit = false;
  } else {
    return false;
  }
  if (comma != std::string_view::npos) {
    if (text.substr(comma + 1) != "no-iswow64") return false;
    parsed.hasIsWow64Process = false;
  }
  config = parsed;
  return true;
}

std::string Wow64ConfigProblem() {
  const char* text = std::getenv(kVariable);
  Wow64Config unused;
  // An empty result means VZ_WOW64 is either unset or valid.
  if (text == nullptr || ParseWow64Config(text, unused)) return {};
  return std::string(kVariable) + "=\"" + text +
         "\" is not one of 32on64, 64 or 32 (optionally followed by \",no-iswow64\")";
}

void SetWow64Config(const Wow64Config& config) {
  std::lock_guard lock(Current().lock);
  Current().config = config;
}

// Reads the environment again, so a VZ_WOW64 changed since startup takes effect.
void ResetWow64Config() { SetWow64Config(StartupConfig()); }

Wow64Config GetWow64Config() {
  std::lock_guard lock(Current().lock);
  return Current().config;
}

bool IsWow64Process(bool* isWow64) {
  const Wow64Config config = GetWow64Config();
  // Without IsWow64Process, or without a pointer, it returns false and leaves *isWow64 unchanged.
  // "32on64" is the one setting that yields true.
  if (!config.hasIsWow64Process || isWow64 == nullptr) return false;
  *isWow64 = config.osIs64Bit && !config.processIs64Bit;
  return true;
}

}  // namespace platform::registry
