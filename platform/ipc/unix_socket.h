#pragma once
// Unix stream sockets between processes of the same user. Every connection is checked both ways with the
// kernel's peer credentials, so another local user can neither serve nor call the program's endpoints.

#include <chrono>
#include <string>

#include "platform/ipc/unique_fd.h"

namespace platform::ipc {

inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

enum class ConnectResult { kConnected, kMissing, kRefused, kForeignPeer, kError };

struct Connection {
  UniqueFd fd;
  ConnectResult result = ConnectResult::kError;
};

// How long a connect waits for room in a peer's queue of connections not yet accepted.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};

// Connects to a listening socket; kRefused means a socket file whose owner is gone. A peer that listens but does
// not accept gives kError once `timeout` has passed.
Connection ConnectUnixSocket(const std::string& path, std::chrono::milliseconds timeout = kConnectTimeout);

// Binds under a temporary name, listens, then renames into place, so a client never sees a bound socket that
// does not listen yet (which it would take for a stale one). A file already at `path` is replaced.
UniqueFd ListenUnixSocket(const std::string& path);

// Waits for a connection from this user (others are closed unseen). Returns an invalid fd on time-out, error,
// or when `wakeFd` (when valid) becomes readable.
UniqueFd AcceptSameUser(int listenFd, std::chrono::milliseconds timeout, int wakeFd = -1);

bool PeerIsSameUser(int fd);

}  // namespace platform::ipc
