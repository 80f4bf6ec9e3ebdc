#pragma once
// Private profile (INI) files with the Win32 meanings the program relies on:
// - names of sections and keys compare without regard to case, after trimming blanks; the first matching section
//   is the only one searched, and lines starting with ';' never match;
// - a value wrapped in a pair of the same quote (' or ") loses them; "key=" reads as "" (not the default); a key
//   line without '=' reads as missing; the default loses its trailing spaces;
// - a line ends at CR LF, at LF, or at a CR alone;
// - the file text is code page 936 unless it starts with FF FE (UTF-16LE), FE FF (UTF-16BE) or EF BB BF (UTF-8);
//   a write keeps that encoding and the bytes of every line it does not touch, and a new file is written in
//   code page 936 with CRLF line ends;
// - a write replaces the key's value in place (the key keeps its stored spelling), appends a missing key after
//   the last entry of its section, and a missing section at the end of the file;
// - a write whose section, key or value holds a line break (CR or LF) is refused and leaves the file as it was.
//   Windows would write the break as it is, and the text after it would read back as lines of their own: a stray
//   key that outlives later writes. Replacing the break instead would store a value nobody wrote (for a folder,
//   another folder) without anyone noticing; a refusal keeps the last good value and tells the caller.
// Every call re-reads the file (other processes write these files too) and holds one process-wide lock; writes
// replace the file atomically.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ini {

// Copies at most size-1 characters and a terminator into buffer; returns the number copied (size-1 when the text
// was cut). size 0 copies nothing and returns 0.
std::uint32_t GetPrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                                      wchar_t* buffer, std::uint32_t size, std::wstring_view file);
// The same text as a string, cut to size-1 characters as with a buffer of that size.
std::wstring GetPrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                                     std::uint32_t size, std::wstring_view file);
// The value read as an integer (base 0: decimal, 0x, 0o, 0b, with a sign), returned as UINT: "-5" gives
// 0xFFFFFFFB, which an int caller sees as -5. A missing or empty value gives defaultValue; no digits give 0.
std::uint32_t GetPrivateProfileInt(std::wstring_view section, std::wstring_view key, int defaultValue,
                                   std::wstring_view file);

// False when the file cannot be written (last error: ERROR_PATH_NOT_FOUND when its folder is missing,
// ERROR_ACCESS_DENIED when it is read-only, ERROR_INVALID_PARAMETER for an empty file or section name, or a line
// break in the section, key or value).
bool WritePrivateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                               std::wstring_view file);
// The Win32 forms with a null value (deletes the key) and a null key (deletes the section).
bool DeletePrivateProfileKey(std::wstring_view section, std::wstring_view key, std::wstring_view file);
bool DeletePrivateProfileSection(std::wstring_view section, std::wstring_view file);

}  // namespace platform::ini
