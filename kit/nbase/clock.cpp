/*
 * Clock::Now reads the installed ScopedTestClock when one exists and the steady clock otherwise.
 * Installing, removing or advancing the test clock wakes every loop, so loops that are waiting
 * read the time again.
 */
#include "kit/nbase/clock.h"

#include <atomic>

#include "kit/nbase/loop_core.h"

namespace nbase {
namespace {
std::atomic<ScopedTestClock*> g_test_clock{nullptr};
}

Clock::TimePoint Clock::Now() {
  if (ScopedTestClock* clock = g_test_clock.load()) return clock->Now();
  return std::chrono::steady_clock::now();
}

bool Clock::IsManual() { return g_test_clock.load() != nullptr; }

ScopedTestClock::ScopedTestClock() : now_(std::chrono::steady_clock::now()) { g_test_clock.store(this); }

// Under manual time loops sleep with no timeout, so they must be woken to compute one from the
// real clock again.
ScopedTestClock::~ScopedTestClock() {
  g_test_clock.store(nullptr);
  internal::LoopCore::WakeAll();
}

void ScopedTestClock::Advance(std::chrono::milliseconds delta) {
  {
    std::lock_guard guard(lock_);
    now_ += delta;
  }
  internal::LoopCore::WakeAll();
}

Clock::TimePoint ScopedTestClock::Now() const {
  std::lock_guard guard(lock_);
  return now_;
}

}  // namespace nbase
