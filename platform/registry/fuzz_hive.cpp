#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/hive_reader.h"
#include "platform/registry/hive_writer.h"

// Reads arbitrary bytes as a hive, finds keys again by their paths (links followed or not), and writes the tree:
// what is written must read back (cleanly when the input was clean) and write the very same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::registry;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HiveTree tree;
  const bool clean = HiveReader::Read(bytes, tree).clean;
  // Down the last subkeys; a key below a link cannot be reached by its path without the link being followed.
  bool belowLink = false;
  const HiveKey* key = &tree.root();
  for (int depth = 0; key != nullptr && depth < 64; ++depth) {
    const auto path = HiveTree::PathOf(*key);
    if (!belowLink && tree.Find(path, HiveTree::LastLink::Keep) != key) __builtin_trap();
    (void)tree.Find(path);
    belowLink = belowLink || key->isLink;
    key = key->subkeys.empty() ? nullptr : key->subkeys.back();
  }
  const std::string written = HiveWriter::Write(tree);
  HiveTree again;
  const bool writtenClean = HiveReader::Read(written, again).clean;
  if (clean && !writtenClean) __builtin_trap();
  if (HiveWriter::Write(again) != written) __builtin_trap();
  return 0;
}
