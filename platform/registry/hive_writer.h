#pragma once
// Writes a hive in Wine's text registry format, as Wine itself writes it: the header as it was read (or a new one),
// then every key that has values, a class, a link mark or no subkeys, in sorted order, each with its seconds since
// 1970 and "#time=", strings with their escapes (only data that is whole UTF-16 ending in NUL is written as a
// string), dwords of four bytes as "dword:", everything else as hex lines of at most about 80 characters.
// Reading the result gives the same tree, and writing that again gives the same bytes.

#include <string>
#include <string_view>

#include "platform/registry/hive_tree.h"

namespace platform::registry {

class HiveWriter {
 public:
  static std::string Write(const HiveTree& tree);
  // The header of a hive that has none yet, e.g. for u"REGISTRY\\Machine".
  static std::string NewHeader(std::u16string_view rootPath);
};

}  // namespace platform::registry
