#pragma once
// A connected byte stream (pipe or endpoint connection) whose every read and write has a time limit, so no
// peer that stalls or vanishes can hang the caller.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc/unique_fd.h"
#include "platform/ipc/unix_socket.h"

namespace platform::ipc {

class SocketStream {
 public:
  SocketStream() = default;
  explicit SocketStream(UniqueFd fd) : fd_(std::move(fd)) {}

  bool IsOpen() const { return fd_.IsValid(); }
  void Close() { fd_.Reset(); }

  // All bytes or false (error, peer gone, time-out).
  bool Write(std::string_view bytes, std::chrono::milliseconds timeout);
  // What arrives first, at most maxBytes; an empty text when the peer closed; nothing on error or time-out.
  std::optional<std::string> ReadSome(std::size_t maxBytes, std::chrono::milliseconds timeout);
  // Exactly count bytes; nothing when the peer closes first, on error or time-out.
  std::optional<std::string> ReadExact(std::size_t count, std::chrono::milliseconds timeout);

 private:
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline, bool unlimited);

  UniqueFd fd_;
};

}  // namespace platform::ipc
