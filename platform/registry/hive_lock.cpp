/*
 * Opens or creates the sibling "<hive>.lock" file (mode 0600, a symlink is not followed) and
 * blocks in flock until the exclusive lock is granted, retrying waits that a signal cut short. On
 * any failure it keeps errno and leaves no descriptor open.
 */
#include "platform/registry/hive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform::registry {

HiveLock::HiveLock(const std::string& hiveHostPath) {
  const std::string lockPath = hiveHostPath + ".lock";
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int rc = 0;
  while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
  }
}

HiveLock::~HiveLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::registry
