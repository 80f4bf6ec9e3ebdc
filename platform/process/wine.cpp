/*
 * Decides where wine64 and wineserver are, builds the environment a Wine process gets, tells
 * Wine's own helper processes apart from programs, and counts Windows programs started and ended.
 * The program choice is an in-process setting guarded by a mutex. It falls back to an environment
 * variable, then to a fixed path. The counts are atomics, so they are read and bumped without that
 * lock.
 */
#include "platform/process/wine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/fs/path_map.h"
#include "platform/text/text.h"

extern char** environ;

namespace platform {
namespace {

constexpr char kDefaultWineProgram[] = "/usr/lib/wine/wine64";
constexpr char kWineProgramVariable[] = "VZ_WINE64";
constexpr char kDllOverrides[] = "mscoree,mshtml=;winemenubuilder.exe=d";

struct WineSettings {
  std::mutex mutex;
  std::string program;  // empty: the environment's choice or the default
};

// A function-local static, constructed on its first call rather than at static initialisation.
WineSettings& Settings() {
  static WineSettings settings;
  return settings;
}

struct ProgramCounts {
  std::atomic<std::uint64_t> started{0};
  std::atomic<std::uint64_t> ended{0};
};

ProgramCounts& Counts() {
  static ProgramCounts counts;
  return counts;
}

// The error_code form of is_regular_file does not throw; a missing path or a folder gives false
// before access() is asked.
bool IsExecutableFile(const std::string& hostPath) {
  std::error_code error;
  return std::filesystem::is_regular_file(hostPath, error) && access(hostPath.c_str(), X_OK) == 0;
}

// Variables of ours that would change where or how Wine runs.
bool IsReplaced(std::string_view entry) {
  // Matching "NAME=" keeps a variable that merely starts with one of these names, such as
  // WINEPREFIX_OLD. WINEARCH is dropped but never set again, so Wine chooses for itself.
  for (const std::string_view name :
       {"WINEPREFIX=", "WINEDEBUG=", "WINEDLLOVERRIDES=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "WINEARCH="}) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

}  // namespace

bool IsWineOwnProcess(const std::string& exePath, const std::vector<std::string>& arguments) {
  // Any file name starting with "wineserver" counts. The services are judged by argv[0]
  // lowercased, so "C:\Windows\System32\Services.exe" matches. explorer.exe counts only with
  // "/desktop" as its first argument.
  if (std::filesystem::path(exePath).filename().string().starts_with("wineserver")) return true;
  if (arguments.empty()) return false;
  const std::wstring program = text::ToLower(text::Utf8ToWide(arguments[0]));
  for (const std::wstring_view service : {L"\\system32\\services.exe", L"\\system32\\winedevice.exe",
                                          L"\\system32\\plugplay.exe", L"\\system32\\svchost.exe",
                                          L"\\system32\\rpcss.exe"}) {
    if (program.ends_with(service)) return true;
  }
  return program.ends_with(L"\\system32\\explorer.exe") && arguments.size() > 1 && arguments[1] == "/desktop";
}

void SetWineProgram(std::string hostPath) {
  std::lock_guard lock(Settings().mutex);
  Settings().program = std::move(hostPath);
}

std::string GetWineProgram() {
  {
    std::lock_guard lock(Settings().mutex);
    // Only the read of the setting is under the lock; getenv runs after it is released.
    if (!Settings().program.empty()) return Settings().program;
  }
  const char* fromEnvironment = std::getenv(kWineProgramVariable);
  // A variable set to an empty text is treated as unset.
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? std::string(fromEnvironment)
                                                                : std::string(kDefaultWineProgram);
}

std::string GetWineServerProgram() {
  // Example: "/usr/lib/wine/wine64" gives "/usr/lib/wine/wineserver".
  return (std::filesystem::path(GetWineProgram()).parent_path() / "wineserver").string();
}

bool IsWineInstalled() { return IsExecutableFile(GetWineProgram()) && IsExecutableFile(GetWineServerProgram()); }

std::string WinePrefix() {
  const std::string root = fs::GetWindowsRoot();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(root, error);
  // When absolute() fails, the root is used as given. Trailing slashes are then trimmed down to
  // "/": "/srv/win/" becomes "/srv/win".
  std::string prefix = error ? root : absolute.lexically_normal().string();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::vector<std::string> WineEnvironment(const std::string& prefixHost) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsReplaced(*entry)) environment.emplace_back(*entry);
  }
  // Our values come after the inherited ones, which IsReplaced has already removed, so each
  // appears once.
  environment.push_back("WINEPREFIX=" + prefixHost);
  environment.push_back("WINEDEBUG=-all");
  environment.push_back(std::string("WINEDLLOVERRIDES=") + kDllOverrides);
  environment.push_back("XDG_DATA_HOME=" + prefixHost + "/xdg/data");
  environment.push_back("XDG_CONFIG_HOME=" + prefixHost + "/xdg/config");
  return environment;
}

std::uint64_t WindowsProgramsEnded() { return Counts().ended.load(); }

std::uint64_t WindowsProgramsRunning() {
  const std::uint64_t ended = Counts().ended.load();
  const std::uint64_t started = Counts().started.load();
  // ended is loaded before started, so a start and end landing between the two loads can only
  // raise the result. The comparison gives 0, not a wrapped-around number, when more ends than
  // starts were noted.
  return started > ended ? started - ended : 0;
}

void NoteWindowsProgramStarted() { Counts().started.fetch_add(1); }

void NoteWindowsProgramEnded() { Counts().ended.fetch_add(1); }

}  // namespace platform
