/*
 * Computes the Windows-form paths of the standard folders from two inputs: a process-wide config
 * held under a mutex, and the registry's WOW64 configuration. The setters replace the config while
 * holding the lock. Each folder query takes a copy through CurrentConfig, so the lock is never
 * held while a path is built. The profile name is the configured one or, when that is empty, the
 * host account found by real user id. The program-files and 32-bit system folders pick between
 * fixed spellings, reading the bitness afresh on every call.
 */
#include "platform/shellfolders/prefix_layout.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "platform/fs/path_map.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace platform::shellfolders {
namespace {

// One config and its lock, shared by every thread in the process.
struct LayoutState {
  std::mutex mutex;
  PrefixLayoutConfig config;
};

// The function-local static is constructed on first call, and that construction is thread-safe in
// C++11.
LayoutState& State() {
  static LayoutState state;
  return state;
}

// Returns a copy taken under the lock, so the caller can use it after the lock is released.
PrefixLayoutConfig CurrentConfig() {
  std::lock_guard lock(State().mutex);
  return State().config;
}

// Wine names the profile after the account of the real user id (not $USER), falling back to the id itself.
std::wstring HostAccountName() {
  // Scratch space for the entry's strings. If the entry needs more than 4096 bytes, getpwuid_r
  // fails and the numeric id is used instead.
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // A zero return alone is not enough: when no entry exists, found stays null, and an empty name
  // is treated the same as no name.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return text::Utf8ToWide(found->pw_name);
  }
  // For example, uid 1000 gives L"1000".
  return std::to_wstring(getuid());
}

const wchar_t kProgramFiles[] = L"C:\\Program Files";
const wchar_t kProgramFilesX86[] = L"C:\\Program Files (x86)";

}  // namespace

void SetPrefixLayoutConfig(PrefixLayoutConfig config) {
  std::lock_guard lock(State().mutex);
  State().config = std::move(config);
}

void ResetPrefixLayoutConfig() { SetPrefixLayoutConfig({}); }

std::wstring WineUserName() {
  std::wstring configured = CurrentConfig().userName;
  // An empty configured name, which is also the default after a reset, falls back to the host
  // account on every call.
  return configured.empty() ? HostAccountName() : configured;
}

bool IsSystem64Bit() { return registry::GetWow64Config().osIs64Bit; }

bool IsProcessUnderWow64() {
  const auto machine = registry::GetWow64Config();
  // WOW64 holds only for a 32-bit process on a 64-bit system; every other combination gives false.
  return machine.osIs64Bit && !machine.processIs64Bit;
}

std::wstring UserProfileFolder() { return L"C:\\users\\" + WineUserName(); }

std::wstring RoamingAppDataFolder() { return UserProfileFolder() + L"\\AppData\\Roaming"; }

std::wstring LocalAppDataFolder() { return UserProfileFolder() + L"\\AppData\\Local"; }

std::wstring UserTempFolder() { return UserProfileFolder() + L"\\Temp"; }

std::wstring PublicProfileFolder() { return L"C:\\users\\Public"; }

std::wstring ProgramDataFolder() { return L"C:\\ProgramData"; }

std::wstring ProgramFilesFolder(ProgramFilesView view) {
  // On a 32-bit system every view answers "C:\Program Files".
  if (!IsSystem64Bit()) return kProgramFiles;
  switch (view) {
    case ProgramFilesView::Process:
      // The Process view follows the process's bitness: a 32-bit process on 64-bit Windows gets
      // the x86 folder.
      return IsProcessUnderWow64() ? kProgramFilesX86 : kProgramFiles;
    case ProgramFilesView::X86:
      return kProgramFilesX86;
    case ProgramFilesView::Native:
      // Native breaks out to the 64-bit folder after the switch.
      break;
  }
  return kProgramFiles;
}

std::wstring CommonFilesFolder(ProgramFilesView view) { return ProgramFilesFolder(view) + L"\\Common Files"; }

std::wstring WindowsFolder() { return fs::GetWindowsDirectory(); }

std::wstring SystemFolder() { return fs::GetSystemDirectory(); }

// On 32-bit Windows the 32-bit system folder is the system folder itself.
std::wstring SystemX86Folder() { return IsSystem64Bit() ? WindowsFolder() + L"\\syswow64" : SystemFolder(); }

}  // namespace platform::shellfolders
