#include "software/uninstall_key_scan.h"

#include <array>
#include <cstdint>
#include <string>

#include "software/uninstall_key_values.h"

namespace software {

namespace reg = platform::registry;
using platform::ERROR_SUCCESS;

void ScanUninstallKey(reg::HKEY root, bool use64BitView, std::vector<InstalledRegEntry>& entries,
                      const platform::Event* stop) {
  const reg::REGSAM access = UninstallKeyAccess(use64BitView);
  ScopedRegistryKey uninstall;
  if (reg::RegOpenKeyExW(root, kUninstallKeyPath, 0, access, uninstall.Out()) != ERROR_SUCCESS) return;

  const std::wstring rootName = root == reg::HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER\\" : L"HKEY_LOCAL_MACHINE\\";
  std::wstring subKey;
  for (std::uint32_t index = 0; !IsStopSignalled(stop) && EnumRegistrySubKey(uninstall.get(), index, subKey);
       ++index) {
    ScopedRegistryKey program;
    if (reg::RegOpenKeyExW(uninstall.get(), subKey, 0, access, program.Out()) != ERROR_SUCCESS) continue;
    InstalledRegEntry entry;
    entry.displayName = ReadRegistryText(program.get(), L"DisplayName", kUninstallTextBytes);
    const std::wstring uninstallString = ReadRegistryText(program.get(), L"UninstallString", kUninstallTextBytes);
    entry.displayVersion = ReadRegistryText(program.get(), L"DisplayVersion", kUninstallTextBytes);
    entry.installLocation = ReadRegistryText(program.get(), L"InstallLocation", kUninstallTextBytes);
    entry.displayIcon = ReadRegistryText(program.get(), L"DisplayIcon", kUninstallTextBytes);
    if (IsSkippedUninstallEntry(program.get(), entry.displayName, uninstallString)) continue;
    entry.keyPath = rootName + kUninstallKeyPath + L"\\" + subKey;
    entries.push_back(std::move(entry));
  }
}

std::vector<InstalledRegEntry> CollectInstalledEntries(const platform::Event* stop) {
  std::vector<InstalledRegEntry> entries;
  ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, false, entries, stop);
  ScanUninstallKey(reg::HKEY_CURRENT_USER, false, entries, stop);
  bool underWow64 = false;
  if (reg::IsWow64Process(&underWow64) && underWow64) ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, true, entries, stop);
  return entries;
}

}  // namespace software
