#pragma once
// One row of the uninstall list: a program the registry's Uninstall keys offer for removal, or a program of the
// leftover rule library whose traces are still on disk (isResidual). Entries are copied by value; the manager keeps
// the list, the page keeps copies.

#include <cstdint>
#include <string>
#include <vector>

// The calendar fields of a time, as Win32 SYSTEMTIME holds them (UTC when taken from a key's last write time).
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
  bool operator==(const SystemTime&) const = default;
};

// The year that marks "no install time" (a leftover entry, or a key whose last write time cannot be read).
inline constexpr std::uint16_t UnsetInstallYear = 0xCCCC;

// The leftovers of one rule: the folder the rule named (expanded), its wildcard as written, the paths to delete
// and the size they add up to.
struct ResidualPathGroup {
  std::wstring folder;
  std::wstring wildcard;
  std::vector<std::wstring> paths;
  std::uint64_t size = 0;
  bool operator==(const ResidualPathGroup&) const = default;
};

struct UninstallEntry {
  std::int32_t index = 0;
  std::wstring iconPath;
  std::wstring displayName;
  std::wstring displayVersion;
  std::wstring installLocation;
  std::wstring uninstallString;
  // "HKEY_LOCAL_MACHINE\SOFTWARE\...\Uninstall\<subkey>" (or HKEY_CURRENT_USER\...); empty on a leftover entry.
  std::wstring keyPath;
  // The key was read in the 64-bit registry view (asked for explicitly); otherwise in the process's own view. The
  // machine's two views can each hold a key of the same path: this tells them apart.
  bool in64BitView = false;
  std::wstring actionText;
  std::wstring publisher;
  std::vector<ResidualPathGroup> pathGroups;
  std::uint64_t sizeBytes = 0;
  SystemTime installTime{UnsetInstallYear};
  bool isBig = false;
  bool isRecent = false;
  bool isResidual = false;
};

enum UninstallSortMode : int { SortByInstallTime = 0, SortBySize = 1, SortByName = 2 };

// What identifies the entry a row stands for: acting on a row first checks that the list still holds this entry
// at the row's index.
struct UninstallEntryIdentity {
  std::wstring displayName;
  std::wstring keyPath;
  bool isResidual = false;
  bool in64BitView = false;
  bool operator==(const UninstallEntryIdentity&) const = default;
};

inline UninstallEntryIdentity IdentityOf(const UninstallEntry& entry) {
  return {entry.displayName, entry.keyPath, entry.isResidual, entry.in64BitView};
}
