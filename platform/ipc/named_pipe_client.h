#pragma once
// Named pipes ("\\.\pipe\Name") as Unix stream sockets in the runtime folder: "pipe-Name.sock".

#include <chrono>
#include <string>
#include <string_view>

#include "platform/ipc/socket_stream.h"

namespace platform::ipc {

// Host path of the socket behind a pipe name; empty unless the name is "\\.\pipe\" (any case) followed by a
// plain name of at most 64 characters without separators.
std::string NamedPipeSocketPath(std::wstring_view pipeName);

// Opens the client end. A missing pipe is retried until `wait` has passed (0: one attempt, as OPEN_EXISTING).
// A closed stream means there is no pipe to talk to.
SocketStream ConnectNamedPipe(std::wstring_view pipeName, std::chrono::milliseconds wait);

}  // namespace platform::ipc
