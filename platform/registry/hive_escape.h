#pragma once
// The escapes of the hive text format, shared by the reader and the writer.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::registry {

// 0–15 for a hex digit, -1 otherwise.
int HexDigitValue(char c);

// Reads escaped text from text[start] up to the first unescaped `terminator`, appending UTF-16 units to out.
// Returns the position after the terminator, or npos when the text ends first (out then holds all of it).
// `bad` is set when bytes outside ASCII are not UTF-8 (each such byte becomes U+FFFD).
std::size_t UnescapeText(std::string_view text, std::size_t start, char terminator, std::u16string& out, bool& bad);

// Appends the units escaped so that UnescapeText reads them back: '\' and the (one or two) `quotes` characters
// get a '\', control characters a C or octal escape, everything past ASCII "\x" with hex digits (four when a hex
// digit follows). Returns the characters added.
std::size_t EscapeText(std::u16string_view units, std::string_view quotes, std::string& out);

}  // namespace platform::registry
