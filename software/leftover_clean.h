#pragma once
// Deletes the leftovers of one program, and only what the library still names as its leftovers at that moment.
//
// The paths come from a scan that may be hours old. Just before deleting, the library is read again and the
// program's rule re-checked: when it now counts as installed, has no usable check, or is gone from the library,
// nothing is deleted. Otherwise a path is deleted only when the fresh scan collects it too, and then only after one
// more look at the name itself: a collected file must still be a regular file (never a link), every folder between
// it and its rule folder a real folder. The deleting goes through open folders: the rule folder is opened from its
// drive down with no link in any part, each folder below it from the one above, and a file is deleted by its name
// in the folder held, so a folder swapped for a link between the checks and the delete is never followed. A rule
// folder that the rule names as a leftover itself is removed only when nothing but empty folders is left in it
// once its files are gone: whatever the rule did not match (another file, a link) keeps the folder. A read-only
// file that matched is made writable for its deletion and made read-only again when the deletion fails. A path the
// ANSI code page cannot spell is left alone: the cleaner's narrow (ANSI) file calls could never name it.

#include <functional>
#include <string>
#include <vector>

#include "software/leftover_scan.h"
#include "software/uninstall_entry.h"

struct LeftoverCleanResult {
  bool rechecked = false;  // the program still has leftovers by the library's rules
  int filesDeleted = 0;
  int foldersDeleted = 0;
  int kept = 0;  // paths of the captured list left in place
  // What is left of the captured list once the clean is over (RemainingLeftovers); empty when all of it is gone.
  std::vector<ResidualPathGroup> remaining;
};

LeftoverCleanResult CleanLeftovers(const std::wstring& displayName, const std::vector<ResidualPathGroup>& captured,
                                   const LeftoverScanOptions& options = {});

// What is left of leftover groups as a row showed them: each group with the paths at which something still stands,
// looked at from the group's folder down without following a link (a folder swapped for a link still stands), and
// its size what its regular files hold now (through such a link too). Groups with nothing left are dropped.
std::vector<ResidualPathGroup> RemainingLeftovers(const std::vector<ResidualPathGroup>& shown);

// Tests: called with each path right before it is deleted, after every check of it, to change the tree at that
// moment. An empty function removes the hook.
void SetLeftoverDeleteHookForTesting(std::function<void(const std::wstring& path)> hook);
