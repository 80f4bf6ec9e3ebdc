#pragma once
// The exclusive lock that every process writing a hive file holds from reading it to replacing it: flock on a
// sibling "<hive>.lock" file (never on the hive itself, which each write replaces). Released when the object goes.

#include <string>

namespace platform::registry {

class HiveLock {
 public:
  // Waits for the lock. IsHeld() is false when the lock file cannot be opened (errno kept in error()).
  explicit HiveLock(const std::string& hiveHostPath);
  ~HiveLock();
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

  bool IsHeld() const { return fd_ >= 0; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform::registry
