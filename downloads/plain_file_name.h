#pragma once
// File names that come from outside (a page's request, a restored list, an engine's answer) name one file inside
// one folder and nothing else. A plain name is not empty, not "." or "..", holds no separator ('/', '\'), no drive
// or stream colon, none of the characters Windows refuses in names ('"', '*', '?', '<', '>', '|'), no control
// character, does not end in a dot or blank (Windows drops those, so "a.exe." would be "a.exe"), is not a reserved
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension) and fits a folder entry: at most
// 255 characters, and at most 255 bytes as the host spells it (UTF-8).

#include <cstddef>
#include <string>
#include <string_view>

bool IsPlainFileName(std::wstring_view name);
// A plain name that still fits a folder entry with `reserved` more ASCII characters appended to it (the suffix of a
// file made beside it, such as a part file).
bool IsPlainFileNameWithRoom(std::wstring_view name, std::size_t reserved);

// The folder text with the plain name appended; empty when the name is not plain. The folder is expected to end
// with its separator, as the download folder does.
std::wstring JoinPlainFileName(const std::wstring& folder, std::wstring_view name);
