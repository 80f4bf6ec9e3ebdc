/*
 * Serves one named pipe. Listen takes an exclusive non-blocking flock on "<socket>.lock" before it
 * creates the listening socket, and Close unlinks the socket and drops the lock. Accept passes on
 * only connections that AcceptSameUser lets through.
 */
#include "platform/ipc/named_pipe_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/ipc/named_pipe_client.h"
#include "platform/ipc/unix_socket.h"

namespace platform::ipc {

NamedPipeServer::~NamedPipeServer() { Close(); }

bool NamedPipeServer::Listen(std::wstring_view pipeName) {
  Close();
  std::string path = NamedPipeSocketPath(pipeName);
  if (path.empty()) return false;
  UniqueFd lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock || flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  UniqueFd listener = ListenUnixSocket(path);
  if (!listener) return false;
  // Members are set only after every step has succeeded, so a failed Listen leaves the server
  // closed.
  lock_ = std::move(lock);
  listener_ = std::move(listener);
  path_ = std::move(path);
  return true;
}

SocketStream NamedPipeServer::Accept(std::chrono::milliseconds timeout) {
  if (!listener_) return {};
  return SocketStream(AcceptSameUser(listener_.Get(), timeout));
}

void NamedPipeServer::Close() {
  // The socket file is unlinked only while this server listens, so a server that never listened
  // removes nothing.
  if (listener_) unlink(path_.c_str());
  listener_.Reset();
  lock_.Reset();
  path_.clear();
}

}  // namespace platform::ipc
