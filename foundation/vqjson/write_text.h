#pragma once
// The pieces of the compact text form shared by the value classes.

#include <cstdint>
#include <string>
#include <string_view>

namespace VqJsonEx {

// The text between double quotation marks with the format's escapes: '"', '\' and '/' behind a
// backslash, the usual short escapes, "\u%04x" for the other characters 1-31 and 127-255, everything
// from 256 up as it is. The text ends at its first NUL.
void WriteQuotedText(std::wstring& out, std::wstring_view text);
// "%lld" and "%d".
void WriteInteger(std::wstring& out, std::int64_t value);
// "%lf" in the classic locale: fixed notation, six decimals.
void WriteDecimal(std::wstring& out, double value);

}  // namespace VqJsonEx
