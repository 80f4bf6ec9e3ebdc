#pragma once
// Base64 as the service client and its neighbours use it: the standard alphabet with '=' padding. The decoders
// keep the exact stopping rules the service's texts and the download links rely on.

#include <string>
#include <string_view>

namespace service {

// Standard base64, no line breaks.
std::string Base64Encode(std::string_view bytes);
// The same encoding with CR LF between every 76 output characters (torrent files handed to the engine).
std::string Base64EncodeString(std::string_view bytes);
// Groups of four characters. A padding or other character outside the alphabet in the third place ends the output
// after one byte of that group, in the fourth place after two, in the first or second place before the group.
// A tail of two or three characters gives one or two bytes; a single one gives none. Nothing is skipped.
std::string Base64Decode(std::string_view text);
// Decoding of wide text (thunder links): CR, LF and other characters outside the alphabet are skipped; '=' ends
// the output as above.
std::string Base64DecodeWide(std::wstring_view text);

// Every occurrence of search, left to right; the search goes on after the inserted replacement. An empty
// replacement removes every occurrence; an empty search text changes nothing.
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);

}  // namespace service
