#include "platform/process/test_wine_prefix.h"

#include <cstdlib>
#include <filesystem>

#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/process/wine.h"
#include "platform/process/wine_hive_sync.h"

namespace vztest {
namespace {

namespace fs = std::filesystem;

std::string TemplatePrefix() {
  const char* binary = std::getenv("VZ_BINARY_DIR");
  return binary == nullptr ? std::string() : std::string(binary) + "/wine-prefix";
}

// Everything below `from` into `to`: files under the Windows system folder hard-linked, the rest copied. The
// drive links stay links; a user folder linked to a host folder becomes a folder of its own, so no test writes
// into the host's home.
void CopyPrefix(const fs::path& from, const fs::path& to) {
  const fs::path windows = from / "drive_c" / "windows";
  const fs::path drives = from / "dosdevices";
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = to / it->path().lexically_relative(from);
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status) && it->path().parent_path() == drives) {
      fs::copy_symlink(it->path(), target);
    } else if (fs::is_symlink(status)) {
      fs::create_directory(target);
    } else if (fs::is_directory(status)) {
      fs::create_directory(target);
    } else if (it->path().native().starts_with(windows.native() + "/")) {
      fs::create_hard_link(it->path(), target);
    } else {
      fs::copy_file(it->path(), target);
    }
  }
}

}  // namespace

std::optional<std::string> WineUnavailable() {
  if (!platform::IsWineInstalled()) return "Wine is not installed (" + platform::GetWineProgram() + ")";
  const std::string prefix = TemplatePrefix();
  std::error_code error;
  if (prefix.empty() || !fs::exists(prefix + "/system.reg", error)) {
    return "the build's Wine prefix is missing: run VZ_BUILD_DIR=<build> scripts/setup.d/30-wine-prefix.sh";
  }
  return std::nullopt;
}

std::optional<std::string> Wine32Unavailable() {
  if (std::optional<std::string> reason = WineUnavailable()) return reason;
  const std::string loader = (fs::path(platform::GetWineProgram()).parent_path() / "wine").string();
  std::error_code error;
  if (!fs::exists(loader, error)) return "Wine's 32-bit side is not installed (" + loader + ", Debian wine32:i386)";
  platform::Process version = platform::Process::StartHost(loader, {L"--version"});
  if (!version || version.Wait(20000) != platform::WaitResult::kSignaled || version.ExitCode() != 0) {
    return "Wine's 32-bit loader " + loader + " does not start: this machine's kernel runs no 32-bit programs";
  }
  if (!fs::exists(TemplatePrefix() + "/drive_c/windows/syswow64/kernel32.dll", error)) {
    return "the build's Wine prefix has no 32-bit system files: run VZ_BUILD_DIR=<build> "
           "scripts/setup.d/30-wine-prefix.sh";
  }
  return std::nullopt;
}

TestWinePrefix::TestWinePrefix() {
  if (const std::optional<std::string> reason = WineUnavailable()) {
    problem_ = *reason;
    return;
  }
  try {
    CopyPrefix(TemplatePrefix(), dir_.path());
  } catch (const fs::filesystem_error& error) {
    problem_ = std::string("copying the Wine prefix failed: ") + error.what();
    return;
  }
  platform::fs::SetWindowsRoot(dir_.Host());
  // Reads and changes of its registry reach a running wine server, as the program's do.
  platform::InstallWineHiveSync();
}

TestWinePrefix::~TestWinePrefix() {
  if (problem_.empty()) {
    // The server and whatever still runs in the prefix end with it.
    platform::ProcessOptions options;
    options.environment = platform::WineEnvironment(dir_.Host());
    platform::Process killer = platform::Process::StartHost(platform::GetWineServerProgram(), {L"-k"}, options);
    if (killer) killer.Wait(20000);
    // Wine keeps its servers' folders in the shared temporary folder; this prefix's go with it.
    std::error_code ignored;
    for (const std::string& folder : platform::WineServerFolders(dir_.Host())) fs::remove_all(folder, ignored);
  }
  platform::fs::SetWindowsRoot("");
}

}  // namespace vztest
