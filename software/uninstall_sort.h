#pragma once
// Ordering and filtering of the uninstall list, shared by the manager (which always sorts by install time) and the
// page's sort box and filter options.
//
// Every mode is a strict weak ordering and the sort is stable: entries the mode cannot tell apart (the same date,
// the same size, every undated leftover entry) keep the order they arrived in, so a rescan that finds the same
// programs lists them in the same order. A mode the page does not know sorts as install time.

#include <string_view>
#include <vector>

#include "software/uninstall_entry.h"

// Negative when a goes before b, positive when after, 0 when the mode cannot tell them apart.
//   install time: dated entries first, the later first; undated (year UnsetInstallYear) last;
//   size: the larger first;
//   name: display names by UTF-16 code units, the smaller first.
int CompareUninstallEntries(const UninstallEntry& a, const UninstallEntry& b, int mode);

void SortUninstallEntries(std::vector<UninstallEntry>& entries, int mode);

// The page's filter codes: -1 everything, 0 nothing, 1 leftover entries, 2 recent ones, 3 big ones; any other code
// keeps nothing. A non-empty search text keeps only entries whose display name holds it (case-sensitive). The kept
// entries stay in list order.
std::vector<UninstallEntry> FilterUninstallEntries(const std::vector<UninstallEntry>& entries, int filterCode,
                                                   std::wstring_view searchText);
