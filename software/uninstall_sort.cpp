/*
 * Orders and filters uninstall entries. Each comparator returns negative, zero or positive.
 * CompareUninstallEntries picks one by mode, and SortUninstallEntries turns "less than zero" into
 * the predicate of a stable sort. FilterUninstallEntries copies the entries that its filter code
 * and search text keep, in their original order.
 */
#include "software/uninstall_sort.h"

#include <algorithm>
#include <tuple>

#include "platform/text/text.h"

namespace {

// An entry counts as dated unless its year is UnsetInstallYear; the other fields are not checked.
bool HasInstallTime(const UninstallEntry& entry) { return entry.installTime.year != UnsetInstallYear; }

// The calendar fields in the order a FILETIME comparison weighs them.
auto TimeKey(const SystemTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds); }

// Dated entries go before undated ones, and two undated entries tie. Two dated entries compare
// field by field from year down to milliseconds, the later first: 2024-05-09 goes before
// 2024-05-03.
int CompareInstallTime(const UninstallEntry& a, const UninstallEntry& b) {
  const bool aDated = HasInstallTime(a);
  const bool bDated = HasInstallTime(b);
  if (aDated != bDated) return aDated ? -1 : 1;
  if (!aDated) return 0;
  const auto ka = TimeKey(a.installTime);
  const auto kb = TimeKey(b.installTime);
  if (ka == kb) return 0;
  return ka > kb ? -1 : 1;
}

int CompareSize(const UninstallEntry& a, const UninstallEntry& b) {
  if (a.sizeBytes == b.sizeBytes) return 0;
  return a.sizeBytes > b.sizeBytes ? -1 : 1;
}

// Code 0, like any code not listed, falls to default and keeps nothing.
bool Keeps(const UninstallEntry& entry, int filterCode) {
  switch (filterCode) {
    case -1: return true;
    case 1: return entry.isResidual;
    case 2: return entry.isRecent;
    case 3: return entry.isBig;
    default: return false;
  }
}

}  // namespace

int CompareUninstallEntries(const UninstallEntry& a, const UninstallEntry& b, int mode) {
  switch (mode) {
    case SortBySize: return CompareSize(a, b);
    case SortByName: return platform::text::CompareUtf16(a.displayName, b.displayName);
    default: return CompareInstallTime(a, b);
  }
}

void SortUninstallEntries(std::vector<UninstallEntry>& entries, int mode) {
  std::stable_sort(entries.begin(), entries.end(), [mode](const UninstallEntry& a, const UninstallEntry& b) {
    return CompareUninstallEntries(a, b, mode) < 0;
  });
}

std::vector<UninstallEntry> FilterUninstallEntries(const std::vector<UninstallEntry>& entries, int filterCode,
                                                   std::wstring_view searchText) {
  std::vector<UninstallEntry> kept;
  for (const UninstallEntry& entry : entries) {
    if (!Keeps(entry, filterCode)) continue;
    // wstring::find matches exact code units, so the search is case-sensitive; an empty search
    // keeps every entry that passed the filter code.
    if (!searchText.empty() && entry.displayName.find(searchText) == std::wstring::npos) continue;
    kept.push_back(entry);
  }
  return kept;
}
