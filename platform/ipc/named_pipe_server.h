#pragma once
// The serving end of a named pipe. One server per name: a lock file beside the socket is held while it
// listens, so a second server fails instead of stealing the name, and a socket left by a dead server is
// replaced.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/ipc/socket_stream.h"
#include "platform/ipc/unique_fd.h"

namespace platform::ipc {

class NamedPipeServer {
 public:
  NamedPipeServer() = default;
  ~NamedPipeServer();
  NamedPipeServer(const NamedPipeServer&) = delete;
  NamedPipeServer& operator=(const NamedPipeServer&) = delete;

  // False when the name is invalid, another server holds it, or the socket cannot be made.
  bool Listen(std::wstring_view pipeName);
  // The next client of this user; a closed stream on time-out.
  SocketStream Accept(std::chrono::milliseconds timeout);
  void Close();

 private:
  UniqueFd lock_;
  UniqueFd listener_;
  std::string path_;
};

}  // namespace platform::ipc
