#pragma once
// The request records between a process that looks for or talks to a window and the process that owns it.
// One request per connection: [u32 length][u8 op][fields], answered by one record.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ipc/socket_stream.h"
#include "platform/ipc/wire_buffer.h"

namespace platform::ipc {

enum class WindowOp : std::uint8_t {
  kFind = 1,      // class, has-caption, caption -> handle (0: none)
  kPost = 2,      // handle, msg, wParam, lParam, has-text, text -> ok
  kSend = 3,      // handle, msg, wParam, lParam -> result (sent after the handler returned)
  kActivate = 4,  // handle -> ok
  kIsWindow = 5,  // handle -> alive
};

inline constexpr std::size_t kMaxRecordBytes = 1 << 20;
inline constexpr std::chrono::milliseconds kRecordTimeout{5000};

// The socket file of the process `pid` in the runtime folder ("wnd-<pid>.sock"); empty when unusable.
std::string WindowEndpointPath(int pid);

std::optional<WireBuffer> ReadRecord(SocketStream& stream, std::chrono::milliseconds timeout);

}  // namespace platform::ipc
