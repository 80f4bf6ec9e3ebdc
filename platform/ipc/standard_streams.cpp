#include "platform/ipc/standard_streams.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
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

namespace {

// A reader that went away (a browser that closed the native-messaging port) must cost the reply, not the process:
// SIGPIPE is held back on this thread while writing, and one the write raised is taken off again.
class ScopedBrokenPipeGuard {
 public:
  ScopedBrokenPipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~ScopedBrokenPipeGuard() {
    if (raised_ && !wasPending_) {
      const timespec noWait{};
      while (sigtimedwait(&pipe_, nullptr, &noWait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  ScopedBrokenPipeGuard(const ScopedBrokenPipeGuard&) = delete;
  ScopedBrokenPipeGuard& operator=(const ScopedBrokenPipeGuard&) = delete;

  void NoteBrokenPipe() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
  bool raised_ = false;
};

}  // namespace

bool WriteStandardOutput(std::string_view bytes) {
  ScopedBrokenPipeGuard guard;
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) guard.NoteBrokenPipe();
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace platform::ipc
