/*
 * Implements Sleep on std::this_thread, treating 0 and kInfinite specially.
 */
#include "platform/thread/sleep.h"

#include <chrono>
#include <thread>

#include "platform/thread/wait_result.h"

namespace platform {

void Sleep(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  if (ms == kInfinite) {
    // Repeated day-long sleeps, so this never returns.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
