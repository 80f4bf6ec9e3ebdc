#pragma once
// The file version stored in a program file's version resource (the fixed part of VS_VERSIONINFO), read from
// the PE image itself: DOS and PE headers (PE32 and PE32+), the section table, the resource directory
// (RT_VERSION, its first name and first language), then VS_FIXEDFILEINFO. Every offset is checked against the
// image: a truncated or malformed file gives false and zeros.

#include <cstdint>
#include <string_view>

namespace platform::fs {

// The two versions of VS_FIXEDFILEINFO, each as two halves: major << 16 | minor, then build << 16 | revision.
struct PeFixedVersion {
  std::uint32_t fileMs = 0;
  std::uint32_t fileLs = 0;
  std::uint32_t productMs = 0;
  std::uint32_t productLs = 0;
};

bool ParsePeFixedVersion(std::string_view image, PeFixedVersion& version);
bool ParsePeFileVersion(std::string_view image, std::uint32_t& versionMs, std::uint32_t& versionLs);

// Read the file at a Windows-form path (at most 256 MiB) and parse it. False and zeros when there is none.
bool GetFileFixedVersion(std::wstring_view path, PeFixedVersion& version);
bool GetFileVersion(std::wstring_view path, std::uint32_t& versionMs, std::uint32_t& versionLs);

}  // namespace platform::fs
