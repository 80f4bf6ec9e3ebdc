#pragma once
// Whether the catalogue offers a newer version than the one installed.
//
// A version text is read as a run of unsigned 64-bit parts: from a scan position, skip to the next digit ('0'-'9'
// only), read the digits there, then move one past the next '.' and go on. When the skip passes a '.', the part's
// text runs to the end of the text and the same tail is read again after that '.': ".5" reads 5, 5 and "1..2"
// reads 1, 2, 2. A part too large for 64 bits reads as 9999 (a part always starts at a digit, so the "no digit"
// value 8888 cannot arise with this digit test).
//
// Two runs compare part by part up to the shorter length; the first difference decides, and when all compared
// parts are equal the installed version is older only when it has fewer parts ("1.2" against "1.2.0" is offered,
// as the catalogue has always done). The avoid set and the user's ignore list are asked first.

#include <cstdint>
#include <string_view>
#include <vector>

class CAvoidUpdateConfigMgr;
class CIgnoreUpdateConfig;

namespace software {

inline constexpr std::uint64_t kVersionPartOverflow = 9999;
inline constexpr std::uint64_t kVersionPartNoDigit = 8888;

std::vector<std::uint64_t> ParseVersionParts(std::wstring_view text);

// True when the version text begins with a digit or '.': only such entries are compared at all.
bool StartsLikeVersion(std::wstring_view text);

// The decision with the process-wide avoid set and ignore list.
bool NeedsUpdate(std::int32_t softid, std::wstring_view installed, std::wstring_view catalogue);
bool NeedsUpdate(std::int32_t softid, std::wstring_view installed, std::wstring_view catalogue,
                 const CAvoidUpdateConfigMgr& avoid, const CIgnoreUpdateConfig& ignore);

}  // namespace software
