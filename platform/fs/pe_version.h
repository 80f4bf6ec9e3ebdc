#pragma once
// The file version stored in a program file's version resource (the fixed part of VS_VERSIONINFO), read from
// the PE image itself: DOS and PE headers (PE32 and PE32+), the section table, the resource directory
// (RT_VERSION, its first name and first language), then VS_FIXEDFILEINFO. Every offset is checked against the
// image: a truncated or malformed file gives false and 0/0.

#include <cstdint>
#include <string_view>

namespace platform::fs {

bool ParsePeFileVersion(std::string_view image, std::uint32_t& versionMs, std::uint32_t& versionLs);

// Reads the file at a Windows-form path (at most 256 MiB) and parses it. False and 0/0 when there is none.
bool GetFileVersion(std::wstring_view path, std::uint32_t& versionMs, std::uint32_t& versionLs);

}  // namespace platform::fs
