#pragma once
// The short (8.3) names the Windows programs of the Wine prefix see. Wine keeps no short names on disk: it makes
// one from each long name, four characters of the name, '~', three characters of a hash of the whole name, and the
// first three characters of the extension ("Program Files" is "PROG~FBU", never "PROGRA~1"), and answers it when
// a path part names no entry. A program under Wine may write such a path into the registry; the path mapping
// (path_map.h) answers it the same way.

#include <string>
#include <string_view>

namespace platform::fs {

// True when the name is a valid short name as it stands (so it has no other): 1 to 8 characters, at most one '.'
// followed by 1 to 3 characters, only ASCII, no blank and none of the characters short names exclude.
bool IsShortNameAsItStands(std::wstring_view name);

// The short name Wine answers for `name`, in capitals; empty when the name is a valid short name as it stands.
std::wstring WineShortName(std::wstring_view name);

// Whether the wanted path part names the folder entry `entryName` when no entry has the wanted name exactly: the
// two are equal without regard to case, or the wanted part is the entry's short name (any case).
bool NamesEntry(std::wstring_view wanted, std::wstring_view entryName);

}  // namespace platform::fs
