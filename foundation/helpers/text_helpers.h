#pragma once
// Text helpers shared by every subsystem: trimming, splitting, code-page conversion, URL encoding and the size
// texts the windows show.

#include <cstdint>
#include <string>
#include <vector>

// Removes space, TAB, LF, VT, FF and CR from both ends, in place.
void Trim(std::wstring& text);
void Trim(std::string& text);

// The trimmed pieces between separators. A piece that ends at a separator is always kept, even empty; the last
// piece only when something is already kept or it is not empty. So "a, b," gives "a", "b", "" and ","
// gives "", "", while "" or blanks give nothing.
std::vector<std::wstring> SplitAndTrim(const std::wstring& text, wchar_t separator);
// The same rule on narrow text, separated by ';'.
std::vector<std::string> SplitBySemicolon(const std::string& text);
// The non-empty runs of characters that are none of the delimiters.
std::vector<std::wstring> SplitByDelimiters(const std::wstring& text, const std::wstring& delimiters);

// UTF-8 (or wide) text in the ANSI code page; characters it lacks become '?'.
std::string Utf8ToAnsi(const std::string& utf8);
std::string WideToAnsi(const std::wstring& wide);

// Byte by byte: ASCII letters and digits stay, the six blanks become '+', every other byte "%XX" (upper case).
std::string UrlEncode(const std::string& text);

// "0KB", "999B", "0.9KB", "1.5KB", "100KB", "151MB": decimal thresholds, binary divisors, tenths truncated
// below 100 units and rounded up to a whole unit from 100 on.
std::wstring FormatSizeText(std::uint64_t byteCount);
