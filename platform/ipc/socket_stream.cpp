/*
 * Implements time-limited writes and reads on a socket. Each call turns its timeout into one
 * deadline, and WaitFor polls for readiness with the time still left before every send or recv.
 * MSG_DONTWAIT keeps a send or recv from blocking past that deadline; readiness that turns out
 * false just loops back to WaitFor. ReadExact builds on ReadSome, handing each chunk the remaining
 * time.
 */
#include "platform/ipc/socket_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform::ipc {
namespace {

using Clock = std::chrono::steady_clock;

// kNoTimeLimit maps to the latest time point; callers also pass `unlimited`, so WaitFor never
// computes with it.
Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  return timeout == kNoTimeLimit ? Clock::time_point::max() : Clock::now() + timeout;
}

}  // namespace

bool SocketStream::WaitFor(short events, Clock::time_point deadline, bool unlimited) {
  for (;;) {
    int wait = -1;
    if (!unlimited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Once the deadline has passed the wait fails; at exactly zero milliseconds left, poll still
      // gets one look without waiting.
      if (left < 0) return false;
      // Clamped because poll takes its wait as an int of milliseconds.
      wait = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
    }
    pollfd entry {fd_.Get(), events, 0};
    int ready = poll(&entry, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    // poll also reports hang-up and errors as ready, so the following send or recv sees them and
    // ends the call.
    return ready > 0;
  }
}

bool SocketStream::Write(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (!IsOpen()) return false;
  const bool unlimited = timeout == kNoTimeLimit;
  const auto deadline = DeadlineAfter(timeout);
  while (!bytes.empty()) {
    if (!WaitFor(POLLOUT, deadline, unlimited)) return false;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails with an error instead.
    ssize_t sent = send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // A partial send leaves the rest for the next round under the same deadline.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<std::string> SocketStream::ReadSome(std::size_t maxBytes, std::chrono::milliseconds timeout) {
  if (!IsOpen()) return std::nullopt;
  const bool unlimited = timeout == kNoTimeLimit;
  const auto deadline = DeadlineAfter(timeout);
  std::string buffer(maxBytes, '\0');
  for (;;) {
    if (!WaitFor(POLLIN, deadline, unlimited)) return std::nullopt;
    ssize_t got = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    // 0 bytes means the peer closed, and the result is then an empty text rather than nothing.
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
  }
}

std::optional<std::string> SocketStream::ReadExact(std::size_t count, std::chrono::milliseconds timeout) {
  const bool unlimited = timeout == kNoTimeLimit;
  const auto deadline = DeadlineAfter(timeout);
  std::string result;
  while (result.size() < count) {
    // Each chunk gets only the time left of the whole call: with count 8 and 5 bytes in the first
    // chunk, the next ReadSome asks for 3 bytes within the rest of the same deadline.
    auto left = unlimited ? kNoTimeLimit
                          : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!unlimited && left.count() < 0) return std::nullopt;
    auto chunk = ReadSome(count - result.size(), left);
    // An empty chunk means the peer closed before count bytes arrived.
    if (!chunk || chunk->empty()) return std::nullopt;
    result += *chunk;
  }
  return result;
}

}  // namespace platform::ipc
