#pragma once
// The registry side of the uninstall list: one UninstallEntry per program that an Uninstall key offers for removal,
// with its icon, size and install time, and the classification that sorts, numbers and flags a list.
//
// Keys are opened for reading only, values read whatever their type and only as far as the registry returned
// bytes (as the installed-software walk does). The walks end early, keeping what they found, when `stop` (may be
// null) is set; it is tested before each subkey.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "software/uninstall_entry.h"

namespace platform {
class Event;
}

namespace software {

// Appends the programs of one root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) and view: without use64BitView the
// process's own view. The system itself, its sibling products and entries whose uninstall command runs
// "ZedaRov.exe" from a folder are left out.
void ScanUninstallEntries(platform::registry::HKEY root, bool use64BitView, std::vector<UninstallEntry>& entries,
                          const platform::Event* stop);

// The machine key in the process's view, the user's key, then, only under WOW64, the machine key's 64-bit view.
std::vector<UninstallEntry> CollectUninstallEntries(const platform::Event* stop);

// "ProductIcon" of the Windows Installer product (SOFTWARE\Classes\Installer\Products) whose "ProductName" is
// exactly displayName; empty when none is.
std::wstring FindMsiProductIcon(platform::registry::HKEY root, bool use64BitView, const std::wstring& displayName,
                                const platform::Event* stop);

// FileTimeToSystemTime: the UTC calendar fields of a FILETIME (100 ns since 1601).
SystemTime FileTimeToSystemTime(std::uint64_t fileTime);

// Installed after `threshold` (seconds since 1970), reading the calendar fields as local time. Years before 1900
// and fields that do not make a valid date from 1970 on are never recent.
bool IsInstalledAfter(const SystemTime& time, std::int64_t threshold);

// Sorts by install time. With `flag`, numbers the entries 0, 1, 2, ... in their new order and sets the big and
// recent flags of ordinary entries (recent: installed within a week of nowSeconds); flags are only ever set.
void ClassifyUninstallEntries(std::vector<UninstallEntry>& entries, bool flag, std::int64_t nowSeconds);

}  // namespace software
