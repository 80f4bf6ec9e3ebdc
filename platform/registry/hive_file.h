#pragma once
// One hive file and the tree read from it. Refresh() reads the file again whenever it is not the file last read
// (another process replaced it); Modify() is the read-modify-write of a change: under the hive's file lock it
// reads the file if it changed, applies the change, and replaces the file atomically. A file that did not parse
// cleanly is kept for reading and never written: its changes fail with ERROR_BADDB. While a Wine server holds the
// hive, the tree is instead its copy of the server's registry (Adopt), changed in memory only (EditInMemory) and
// read from the file again at the next Refresh. Not thread-safe: the caller holds the registry's process-wide lock.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/hive_memory.h"
#include "platform/registry/hive_tree.h"
#include "platform/registry/registry.h"

namespace platform::registry {

class HiveFile {
 public:
  // rootPath: the hive's place in the whole registry, for a file that does not exist yet.
  HiveFile(std::string hostPath, std::u16string rootPath);
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  void Refresh();
  // edit returns ERROR_SUCCESS to have the tree saved; any other code is passed back and nothing is saved (the
  // edit must then have changed nothing).
  LSTATUS Modify(const std::function<LSTATUS(HiveTree&)>& edit);
  // The hive's text from elsewhere (a running Wine server's copy) in place of the file's.
  void Adopt(const std::string& bytes);
  // A change of the tree alone, as Modify's edit; the file is left as it is.
  LSTATUS EditInMemory(const std::function<LSTATUS(HiveTree&)>& edit);
  // Lets go of the tree and its memory, for a file no longer in use; the next Refresh reads it again.
  void Release();

  HiveTree& tree() { return tree_; }
  // Changes whenever the tree is read again or changed: keys found before may be gone.
  std::uint64_t generation() const { return generation_; }
  bool damaged() const { return damaged_; }
  const std::string& hostPath() const { return hostPath_; }

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const struct stat& status);
  static bool CurrentIdentity(const std::string& path, Identity& identity);
  void Load(const Identity& seen);
  // The tree of the text (as far as it parses).
  void Parse(std::string_view bytes);
  void ResetToEmpty();

  std::string hostPath_;
  std::u16string rootPath_;
  HiveMemory memory_;  // before the tree, which gives its blocks back when it goes
  HiveTree tree_;
  std::unique_ptr<char[]> readBuffer_;  // the file's bytes as last read, kept for the next read
  std::size_t readCapacity_ = 0;
  bool known_ = false;  // tree_ reflects the file as identified by identity_
  Identity identity_;
  bool damaged_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace platform::registry
