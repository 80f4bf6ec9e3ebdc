#pragma once
// Windows of other processes of the user, reached through their endpoints (see window_endpoint.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc/unix_socket.h"
#include "platform/ipc/window_protocol.h"

namespace platform::ipc {

struct RemoteWindow {
  int processId = 0;
  std::uint64_t handle = 0;
  bool IsNull() const { return handle == 0; }
};

enum class ProcessScope { kOtherProcesses, kAllProcesses };

// The first top-level window of that class (and caption, when given) in a live process. Sockets of dead
// processes met on the way are removed.
RemoteWindow FindRemoteWindow(std::wstring_view className, std::optional<std::wstring_view> caption,
                              ProcessScope scope = ProcessScope::kOtherProcesses);

// False when the window or its process is gone, or its process refuses the message (one it takes from nobody, a
// text where it takes a number); the text then never reached anyone.
bool PostRemoteMessage(const RemoteWindow& window, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                       const std::optional<std::wstring>& text = std::nullopt);
// The handler's result; 0 when the window or its process is gone (or the time limit passed).
std::int64_t SendRemoteMessage(const RemoteWindow& window, unsigned message, std::uint64_t wParam,
                               std::int64_t lParam, std::chrono::milliseconds timeout = kNoTimeLimit);
bool ActivateRemoteWindow(const RemoteWindow& window);
bool IsRemoteWindow(const RemoteWindow& window);

// kGone only on a definite answer: the window's process has no endpoint any more, or says the window is closed.
// A process that does not answer in time, or a connection that fails for another reason, is kUnknown: a caller
// that gives up on a window must not take a busy receiver for a gone one.
enum class RemoteWindowState { kOpen, kGone, kUnknown };
RemoteWindowState QueryRemoteWindow(const RemoteWindow& window, std::chrono::milliseconds timeout = kRecordTimeout);

}  // namespace platform::ipc
