#pragma once
// The registry walk that finds installed programs: the subkeys of
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" under a root, in one registry view, minus updates, system
// components and entries without a name or a way to uninstall them.
//
// Keys are opened for reading only (a walk needs no write rights, and without them a read-write open would fail
// for every machine key). Values are taken as the registry hands them over, whatever their type, and only the
// bytes it returned are read as text: a value of the wrong type, or a string stored without its terminator, can
// never pull in bytes past its data. A value too large for its buffer reads as empty.

#include <vector>

#include "platform/registry/registry.h"
#include "service/webapi/installed_reg_entry.h"
#include "software/uninstall_key_values.h"

namespace platform {
class Event;
}

namespace software {

// Appends the programs of one root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) and view. Without use64BitView the
// view is the process's own (the 32-bit one under WOW64). The walk ends early, keeping what it found, when `stop`
// (may be null) is set; it is tested before each subkey.
void ScanUninstallKey(platform::registry::HKEY root, bool use64BitView, std::vector<InstalledRegEntry>& entries,
                      const platform::Event* stop = nullptr);

// A full walk in the order a scan pass takes: the machine key in the process's view, the user's key, then, only
// under WOW64, the machine key's 64-bit view. Records are not de-duplicated.
std::vector<InstalledRegEntry> CollectInstalledEntries(const platform::Event* stop = nullptr);

}  // namespace software
