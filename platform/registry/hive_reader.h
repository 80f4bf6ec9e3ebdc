#pragma once
// Reads a hive file in Wine's text registry format:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\Machine
//   #arch=win64
//
//   [Software\\Demo] 1700000000          a key: its path (components joined by "\\") and seconds since 1970
//   #time=1da1b2c3d4e5f60                the key's FILETIME in hex; "#class=\"…\"" and "#link" may follow
//   "Name"="text \x793a"                 REG_SZ; @= is the unnamed value
//   "Path"=str(2):"%ProgramFiles%"        a string of another type (2 REG_EXPAND_SZ, 7 REG_MULTI_SZ)
//   "Size"=dword:00000400                REG_DWORD
//   "Blob"=hex:01,02,\                   REG_BINARY; hex(N): for type N; "\" continues on the next line
//     03
//
// Strings take C escapes, "\x" with up to four hex digits (a UTF-16 unit), octal, and "\c" for any other c; bytes
// outside ASCII are read as UTF-8. Parents missing from the file are implied by their subkeys.
//
// The reader never stops early: a line it cannot take is skipped and reported, and the tree keeps everything else
// (a hive read that way must not be written back: the skipped lines would be lost). A text that does not start
// with the format line gives an empty tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry/hive_tree.h"

namespace platform::registry {

struct HiveReadResult {
  bool clean = true;             // every line was understood
  std::size_t firstBadLine = 0;  // 1-based; 0 when clean
  std::string problem;           // what was wrong with it
};

class HiveReader {
 public:
  static HiveReadResult Read(std::string_view bytes, HiveTree& tree);
};

}  // namespace platform::registry
