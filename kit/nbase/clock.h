#pragma once
// The time that delayed tasks and window timers are measured against. Normally the monotonic clock; a test installs a
// ScopedTestClock and moves time by hand, so "runs after 3000 ms, not at 2999" is checked without waiting.

#include <chrono>
#include <mutex>

namespace nbase {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static TimePoint Now();
  static bool IsManual();
};

// While one exists, Clock::Now() is its time and only Advance moves it. Create it before the loops get delayed work.
class ScopedTestClock {
 public:
  ScopedTestClock();
  ~ScopedTestClock();
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  // Moves time forward and wakes every loop so due tasks and timers become ready; the owning threads run them.
  void Advance(std::chrono::milliseconds delta);
  Clock::TimePoint Now() const;

 private:
  mutable std::mutex lock_;
  Clock::TimePoint now_;
};

}  // namespace nbase
