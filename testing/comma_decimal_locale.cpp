#include "testing/comma_decimal_locale.h"

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "platform/process/process.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vztest {
namespace {

constexpr const char* kLocaleName = "de_DE.UTF-8";
constexpr const char* kLocaledef = "/usr/bin/localedef";

// The folder that holds the compiled locale, built on first use; empty when localedef is missing or failed.
const std::string& CompiledLocaleFolder() {
  static TempDir folder;  // kept to the end: a later test may load the locale again
  static const std::string path = [] {
    if (!std::filesystem::exists(kLocaledef)) return std::string();
    const std::string target = folder.Host(kLocaleName);
    platform::Process localedef = platform::Process::StartHost(
        kLocaledef, {L"-i", L"de_DE", L"-f", L"UTF-8", std::filesystem::path(target).wstring()});
    // localedef may report warnings through its exit code; whether setlocale takes the result is what counts.
    if (!localedef || localedef.Wait(120000) != platform::WaitResult::kSignaled) return std::string();
    return std::filesystem::exists(target) ? folder.Host() : std::string();
  }();
  return path;
}

}  // namespace

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale() {
  if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = current;
  const std::string& folder = CompiledLocaleFolder();
  if (folder.empty()) {
    problem_ = std::string("could not compile ") + kLocaleName + " with " + kLocaledef + " (Debian package locales)";
    return;
  }
  {
    ScopedEnv path("LOCPATH", folder);
    active_ = std::setlocale(LC_ALL, kLocaleName) != nullptr;
  }
  if (!active_) {
    problem_ = std::string("setlocale refused ") + kLocaleName + " from " + folder;
    return;
  }
  // The point of the exercise: a C library conversion now writes a comma.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  if (std::string(probe) != "0,5") {
    problem_ = std::string(kLocaleName) + " does not write a decimal comma: " + probe;
    active_ = false;
  }
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale() {
  if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace vztest
