#pragma once
// Reading the lists the catalogue and the page hand us: a list may come as an array or as an object whose members
// are taken in their order, and a number may be 32 or 64 bits wide. Reads go through the non-reshaping accessors,
// so an oddly shaped list is never rewritten by being looked at.

#include <cstdint>
#include <string>

#include "foundation/vqjson/vqjson.h"

namespace software {

// The index-th element of an array, or the index-th member of an object; an empty handle for anything else.
VqJsonEx::Handle ListItemAt(const VqJsonEx::Handle& list, std::int32_t index);

// The member as a 32-bit integer: the low 32 bits of a 32- or 64-bit number, 0 for any other kind or when absent.
std::int32_t MemberInt32(const VqJsonEx::Handle& item, const wchar_t* key);
// The member's text; empty when absent or not a string.
std::wstring MemberText(const VqJsonEx::Handle& item, const wchar_t* key);

}  // namespace software
