/*
 * Keeps freed blocks in a flat list instead of giving them back, up to 256 MiB in all. An
 * allocation takes a kept block back only when both its size and its alignment match exactly;
 * otherwise it goes to aligned operator new.
 */
#include "platform/registry/hive_memory.h"

#include <new>

namespace platform::registry {
namespace {

// Twice the trees of a hive of some 50 000 programs.
constexpr std::size_t kMostKeptBytes = std::size_t{256} << 20;

}  // namespace

HiveMemory::~HiveMemory() { Release(); }

void HiveMemory::Release() {
  for (const Block& block : kept_) ::operator delete(block.memory, std::align_val_t(block.alignment));
  kept_.clear();
  keptBytes_ = 0;
}

void* HiveMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].bytes != bytes || kept_[i].alignment != alignment) continue;
    void* memory = kept_[i].memory;
    keptBytes_ -= bytes;
    // Swap-and-pop: the last entry moves into slot i, so removal takes constant time and the order
    // of the list never matters.
    kept_[i] = kept_.back();
    kept_.pop_back();
    return memory;
  }
  return ::operator new(bytes, std::align_val_t(alignment));
}

void HiveMemory::do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
  if (keptBytes_ + bytes <= kMostKeptBytes) {
    kept_.push_back({memory, bytes, alignment});
    keptBytes_ += bytes;
    return;
  }
  ::operator delete(memory, std::align_val_t(alignment));
}

}  // namespace platform::registry
