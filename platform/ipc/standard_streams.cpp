#include "platform/ipc/standard_streams.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform::ipc {

namespace {

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// Readable (a byte or the end of input) before `deadline`; an error counts as readable, so the read that follows ends.
bool PollStandardInput(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&entry, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

}  // namespace

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool WaitForStandardInput(std::chrono::steady_clock::time_point deadline) { return PollStandardInput(deadline); }

StandardInputRead ReadStandardInput(std::size_t count, std::chrono::steady_clock::time_point deadline) {
  StandardInputRead result;
  char buffer[65536];
  while (result.bytes.size() < count) {
    if (!PollStandardInput(deadline)) {
      result.timedOut = true;
      break;
    }
    const std::size_t left = count - result.bytes.size();
    const ssize_t got = read(STDIN_FILENO, buffer, left < sizeof(buffer) ? left : sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return result;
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
