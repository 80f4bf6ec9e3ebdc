#pragma once
// The outcome of a Win32-style wait, shared by threads, events and processes.

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// INFINITE: the wait has no time limit.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
  kSignaled,  // the object is signalled (a thread or process has ended, an event is set)
  kTimeout,   // the time ran out first; a 0 ms wait answers "not yet" this way
  kFailed,    // the handle is invalid, or the wait could never end
};

// The point in time a wait of `ms` milliseconds gives up; nullopt for kInfinite.
inline std::optional<std::chrono::steady_clock::time_point> WaitDeadline(std::uint32_t ms) {
  if (ms == kInfinite) return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace platform
