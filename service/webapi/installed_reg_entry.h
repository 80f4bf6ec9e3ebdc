#pragma once
// One program found under an Uninstall key of the registry, as the installed-software scan collects it and the
// catalogue's software-information request sends it.

#include <string>

struct InstalledRegEntry {
  std::wstring displayIcon;      // "DisplayIcon"
  std::wstring displayName;      // "DisplayName"
  std::wstring displayVersion;   // "DisplayVersion"
  std::wstring keyPath;          // "HKEY_LOCAL_MACHINE\SOFTWARE\...\Uninstall\<subkey>" (or HKEY_CURRENT_USER)
  std::wstring installLocation;  // "InstallLocation"
};
