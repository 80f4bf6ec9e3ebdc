/*
 * Maps the first eight bytes of the hive's lock file, creating the file and growing it as needed,
 * and keeps only the mapping: the descriptor is closed whether mmap succeeds or not. Value and Add
 * then work on that shared word through atomic_ref, and each returns 0 while nothing is mapped.
 */
#include "platform/registry/hive_change_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace platform::registry {
namespace {

constexpr off_t kCountBytes = sizeof(std::uint64_t);

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
              "the count is shared between processes, so it must be lock-free");

}  // namespace

HiveChangeCounter::HiveChangeCounter(const std::string& hiveHostPath) {
  const std::string lockPath = hiveHostPath + ".lock";
  // O_NOFOLLOW makes the open fail on a symbolic link instead of following it; a new file is
  // readable and writable by its owner only.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat status {};
  // Lock files of older writers are empty; growing one to eight zero bytes is what every process would do.
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            (status.st_size >= kCountBytes || ::ftruncate(fd, kCountBytes) == 0);
  if (ok) {
    void* mapped = ::mmap(nullptr, kCountBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = mapped != MAP_FAILED;
    if (ok) count_ = static_cast<std::uint64_t*>(mapped);
  }
  ::close(fd);
}

HiveChangeCounter::~HiveChangeCounter() {
  if (count_ != nullptr) ::munmap(count_, kCountBytes);
}

std::uint64_t HiveChangeCounter::Value() const {
  if (count_ == nullptr) return 0;
  return std::atomic_ref<std::uint64_t>(*count_).load(std::memory_order_acquire);
}

std::uint64_t HiveChangeCounter::Add() {
  if (count_ == nullptr) return 0;
  // fetch_add returns the old count, so a count of 4 yields 5.
  return std::atomic_ref<std::uint64_t>(*count_).fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace platform::registry
