#pragma once
// Writes shell-link files for tests, byte by byte after the published shell-link format: the 76-byte header, an
// optional item-ID list, the location information (local base path in ANSI and, when given, in UTF-16; or a network
// share), the string data (Unicode or ANSI), an optional environment-variable block, and the terminal block.

#include <cstdint>
#include <optional>
#include <string>

namespace vztest {

struct LinkFileSpec {
  bool itemIdList = false;                    // a "My Computer" + drive item list before the location
  std::optional<std::string> localBasePath;   // ANSI bytes (code page 936)
  std::optional<std::u16string> localBasePathUnicode;
  std::string commonPathSuffix;               // ANSI bytes
  std::optional<std::string> networkShare;    // ANSI "\\server\share", instead of a local path
  bool unicodeStrings = true;                 // the string data in UTF-16, else in ANSI
  std::optional<std::u16string> relativePath;
  std::optional<std::u16string> workingDirectory;
  std::optional<std::string> environmentTarget;  // ANSI "%VAR%\..." in the environment-variable block
};

std::string BuildLinkFile(const LinkFileSpec& spec);

}  // namespace vztest
