#pragma once
// Makes this process's top-level windows reachable from other processes of the user: a socket
// "wnd-<pid>.sock" in the runtime folder answers look-ups by class and caption and carries posted and sent
// messages to the delegate. A dead process leaves a socket nobody listens on; look-ups remove it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/ipc/window_endpoint_delegate.h"
#include "platform/ipc/wire_buffer.h"

namespace platform::ipc {

// The reply to one request record (its length prefix already read) from another process; nothing for a
// record that is malformed or names no operation.
std::optional<WireBuffer> AnswerWindowRequest(WindowEndpointDelegate& delegate, WireBuffer& request);

class WindowEndpoint {
 public:
  WindowEndpoint() = default;
  ~WindowEndpoint();
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

  // Waits until `done` holds or `timeout` passes while the calling thread goes on serving what other threads
  // wait for from it (a window kit's pumping wait); true when done.
  using ServingWait = std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds timeout)>;

  bool Start(std::shared_ptr<WindowEndpointDelegate> delegate);
  // Stops listening and removes the socket; requests that arrive from then on are refused. Requests already being
  // served are given a bounded time to end, then left to finish on their own. A send ends only when the window's
  // thread runs its handler: on that thread, pass `serve` so that the send is served at once instead of holding
  // up both sides for the whole bound.
  void Stop(const ServingWait& serve = {});
  bool IsRunning() const { return state_ != nullptr; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread acceptor_;
};

}  // namespace platform::ipc
