#pragma once
// What a process offers other processes about its own top-level windows. Implemented over the window kit;
// called on the endpoint's connection threads, so every operation must be safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ipc {

struct WindowInfo {
  std::uint64_t handle = 0;
  std::wstring className;
  std::wstring caption;
};

class WindowEndpointDelegate {
 public:
  virtual ~WindowEndpointDelegate() = default;

  virtual std::vector<WindowInfo> TopLevelWindows() = 0;
  // Queues the message; `text`, when given, travels with it as an owned payload.
  virtual bool PostToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                            const std::optional<std::wstring>& text) = 0;
  // Runs the handler on the window's thread and gives its result; 0 when the window is gone.
  virtual std::int64_t SendToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam,
                                    std::int64_t lParam) = 0;
  // Restores the window and brings it to the foreground.
  virtual bool Activate(std::uint64_t handle) = 0;
  virtual bool IsWindow(std::uint64_t handle) = 0;
};

}  // namespace platform::ipc
