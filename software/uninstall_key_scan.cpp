/*
 * Gathers uninstall records. For each view that ForEachUninstallView names, ScanUninstallKey reads
 * five text values of every subkey ForEachUninstallSubKey opens, and keeps those that
 * IsSkippedUninstallEntry lets through.
 */
#include "software/uninstall_key_scan.h"

#include <cstdint>
#include <string>

#include "software/uninstall_key_values.h"

namespace software {

namespace reg = platform::registry;

void ScanUninstallKey(reg::HKEY root, bool use64BitView, std::vector<InstalledRegEntry>& entries,
                      const platform::Event* stop) {
  ForEachUninstallSubKey(root, use64BitView, stop, [&](reg::HKEY program, std::wstring keyPath) {
    InstalledRegEntry entry;
    entry.displayName = ReadRegistryText(program, L"DisplayName", kUninstallTextBytes);
    // UninstallString is read only for the skip decision; the record does not carry it.
    const std::wstring uninstallString = ReadRegistryText(program, L"UninstallString", kUninstallTextBytes);
    entry.displayVersion = ReadRegistryText(program, L"DisplayVersion", kUninstallTextBytes);
    entry.installLocation = ReadRegistryText(program, L"InstallLocation", kUninstallTextBytes);
    entry.displayIcon = ReadRegistryText(program, L"DisplayIcon", kUninstallTextBytes);
    if (IsSkippedUninstallEntry(program, entry.displayName, uninstallString)) return;
    // The key path is moved into the record only once the entry is kept, so a skipped key costs no
    // copy.
    entry.keyPath = std::move(keyPath);
    entries.push_back(std::move(entry));
  });
}

std::vector<InstalledRegEntry> CollectInstalledEntries(const platform::Event* stop) {
  std::vector<InstalledRegEntry> entries;
  ForEachUninstallView([&](reg::HKEY root, bool use64BitView) { ScanUninstallKey(root, use64BitView, entries, stop); });
  return entries;
}

}  // namespace software
