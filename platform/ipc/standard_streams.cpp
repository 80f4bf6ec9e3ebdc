#include "platform/ipc/standard_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform::ipc {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string ReadStandardInput(std::size_t count, std::chrono::milliseconds idleTimeout) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < count) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(idleTimeout.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::size_t want = count - bytes.size() < sizeof(buffer) ? count - bytes.size() : sizeof(buffer);
    ssize_t got = read(STDIN_FILENO, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace platform::ipc
