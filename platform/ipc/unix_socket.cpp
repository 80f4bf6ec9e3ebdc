/*
 * Opens, listens on and accepts Unix stream sockets, checking the peer's user id from kernel
 * credentials on both sides. Clients connect with a bounded wait and learn why a connect failed.
 * Servers bind under a temporary name and rename it into place. Accepting polls the listener
 * together with an optional wake descriptor and drops connections from other users. Time limits
 * reach poll and SO_SNDTIMEO through two helpers, with kNoTimeLimit meaning wait without end.
 */
#include "platform/ipc/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::ipc {
namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero that the memset already wrote; with a
  // 108-byte sun_path, as on Linux, 107 characters is the longest accepted.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int PollTimeout(std::chrono::milliseconds timeout) {
  // -1 makes poll wait without end, and a deadline already passed polls once without waiting;
  // anything past INT_MAX ms, e.g. 3,000,000,000, is cut to 2147483647.
  if (timeout == kNoTimeLimit) return -1;
  if (timeout.count() < 0) return 0;
  return timeout.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(timeout.count());
}

// A blocking connect to a Unix socket whose queue is full waits for room as long as the send time-out allows;
// the streams themselves poll with their own limits, so the option matters only here.
bool LimitConnectWait(int fd, std::chrono::milliseconds timeout) {
  if (timeout == kNoTimeLimit) return true;
  // A zero SO_SNDTIMEO means no limit, so zero or negative limits become 1 ms; 1500 ms becomes 1 s
  // and 500000 microseconds.
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval limit {};
  limit.tv_sec = static_cast<time_t>(ms / 1000);
  limit.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
}

}  // namespace

bool PeerIsSameUser(int fd) {
  ucred credentials {};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == getuid();
}

Connection ConnectUnixSocket(const std::string& path, std::chrono::milliseconds timeout) {
  Connection connection;
  sockaddr_un address {};
  if (!FillAddress(path, address)) return connection;
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || !LimitConnectWait(fd.Get(), timeout)) return connection;
  int rc;
  do {
    rc = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Any other errno, such as a send time-out while the peer's queue stays full, leaves the
    // default kError.
    if (errno == ENOENT) connection.result = ConnectResult::kMissing;
    if (errno == ECONNREFUSED) connection.result = ConnectResult::kRefused;
    return connection;
  }
  // Returning early lets UniqueFd close the socket to a server run by another user.
  if (!PeerIsSameUser(fd.Get())) {
    connection.result = ConnectResult::kForeignPeer;
    return connection;
  }
  connection.fd = std::move(fd);
  connection.result = ConnectResult::kConnected;
  return connection;
}

UniqueFd ListenUnixSocket(const std::string& path) {
  // With path x.sock in process 42 the socket is bound as x.sock.new42, so two processes creating
  // the same path never bind the same temporary name.
  const std::string temporary = path + ".new" + std::to_string(getpid());
  sockaddr_un address {};
  if (!FillAddress(temporary, address)) return {};
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  // A leftover socket file of that name from an earlier process with the same pid would make bind
  // fail.
  unlink(temporary.c_str());
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
  // rename replaces any file already at path in one step; a failed listen or rename removes the
  // temporary socket file again.
  if (listen(fd.Get(), 64) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return {};
  }
  return fd;
}

UniqueFd AcceptSameUser(int listenFd, std::chrono::milliseconds timeout, int wakeFd) {
  // Adding kNoTimeLimit to now would overflow, so nothing is added then and the deadline is never
  // read.
  const auto deadline = std::chrono::steady_clock::now() + (timeout == kNoTimeLimit ? std::chrono::hours(0) : timeout);
  for (;;) {
    // Recomputed on each pass, so interrupted polls and rejected peers use up the same overall
    // limit.
    auto remaining = timeout == kNoTimeLimit ? kNoTimeLimit
                                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now());
    if (remaining != kNoTimeLimit && remaining.count() < 0) return {};
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = poll(fds, wakeFd >= 0 ? 2 : 1, PollTimeout(remaining));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    // The wake descriptor is checked before the listener, so a stop wins even when a client is
    // waiting; POLLHUP also counts, as when its writing end is closed.
    if (wakeFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return {};
    if (!(fds[0].revents & POLLIN)) return {};
    UniqueFd client(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) {
      // ECONNABORTED is a client that left before it was accepted; these errors go back to polling
      // rather than ending the wait.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return {};
    }
    // A client of another user is closed by UniqueFd when the loop goes round again.
    if (PeerIsSameUser(client.Get())) return client;
  }
}

}  // namespace platform::ipc
