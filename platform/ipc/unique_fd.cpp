/*
 * Reset closes any held descriptor before taking the new one.
 */
#include "platform/ipc/unique_fd.h"

#include <unistd.h>

namespace platform::ipc {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

}  // namespace platform::ipc
