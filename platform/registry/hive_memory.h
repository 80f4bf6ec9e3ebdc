#pragma once
// Memory for the trees read from one hive file. A tree's arena takes its blocks from here and hands them back when
// the tree goes; the next tree read from the file gets the same blocks again (a file read again is mostly the same
// size), so reading a hive anew reuses memory already in place instead of faulting in fresh pages. Blocks are kept
// up to a bound. Not thread-safe: used under the registry's lock, like the file.

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace platform::registry {

class HiveMemory : public std::pmr::memory_resource {
 public:
  HiveMemory() = default;
  ~HiveMemory() override;
  HiveMemory(const HiveMemory&) = delete;
  HiveMemory& operator=(const HiveMemory&) = delete;

  // Gives the kept blocks back to the system.
  void Release();

 private:
  struct Block {
    void* memory;
    std::size_t bytes;
    std::size_t alignment;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::vector<Block> kept_;
  std::size_t keptBytes_ = 0;
};

}  // namespace platform::registry
