#pragma once
// A count of the changes made to one hive through this registry, shared by every process that uses it: eight bytes
// at the start of the hive's "<hive>.lock" file (the file its writers lock), mapped into memory. A writer adds one
// after each change; a reader that finds another count than it saw last knows the hive changed, without looking at
// the file. Where the lock file cannot be opened or mapped (a read-only folder), the count is unavailable and
// readers must look at the file every time.

#include <cstdint>
#include <string>

namespace platform::registry {

class HiveChangeCounter {
 public:
  explicit HiveChangeCounter(const std::string& hiveHostPath);
  ~HiveChangeCounter();
  HiveChangeCounter(const HiveChangeCounter&) = delete;
  HiveChangeCounter& operator=(const HiveChangeCounter&) = delete;

  bool available() const { return count_ != nullptr; }
  // The count now; 0 while unavailable.
  std::uint64_t Value() const;
  // Counts one change; the new count.
  std::uint64_t Add();

 private:
  std::uint64_t* count_ = nullptr;  // in the shared mapping
};

}  // namespace platform::registry
