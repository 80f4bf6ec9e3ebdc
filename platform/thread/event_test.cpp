/*
 * Tests Event and WaitForAnyEvent against the Win32 event rules: zero and timed waits, one release
 * per Set of an auto-reset event, every waiter released by a manual-reset event, and the index
 * reported when several events are waited on. Threads made with ThreadHandle block on the events
 * while the main thread sets them. ThreadHandle::Wait then confirms that each thread has ended.
 * The stop/start pair mirrors a worker's manual stop event and auto start event.
 */
#include "platform/thread/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/thread/sleep.h"
#include "platform/thread/thread_handle.h"
#include "testing/eventually.h"

namespace platform {
namespace {

// Milliseconds allowed for a wait that is expected to end; reaching it counts as a failed release
// instead of hanging the test.
constexpr std::uint32_t kReleaseBound = 10000;

TEST(Event, ZeroWaitAndTimeOut) {
  struct Case {
    EventReset reset;
    EventInitialState initial;
    WaitResult first;
    WaitResult second;  // an auto-reset event was taken by the first wait
  };
  const Case cases[] = {
      {EventReset::kManual, EventInitialState::kReset, WaitResult::kTimeout, WaitResult::kTimeout},
      {EventReset::kManual, EventInitialState::kSet, WaitResult::kSignaled, WaitResult::kSignaled},
      {EventReset::kAuto, EventInitialState::kReset, WaitResult::kTimeout, WaitResult::kTimeout},
      {EventReset::kAuto, EventInitialState::kSet, WaitResult::kSignaled, WaitResult::kTimeout},
  };
  for (const Case& c : cases) {
    Event event(c.reset, c.initial);
    EXPECT_EQ(event.Wait(0), c.first);
    // With an auto-reset event set at the start, Wait(0) takes it, so this 20 ms wait times out.
    EXPECT_EQ(event.Wait(20), c.second);
  }
  Event manual(EventReset::kManual, EventInitialState::kSet);
  manual.Reset();
  EXPECT_EQ(manual.Wait(0), WaitResult::kTimeout);
}

// Each Set of an auto-reset event releases one waiter: after as many Sets as waiters, all are through and the
// event is not left set. Had one Set released two, the last Set would find nobody and stay set.
TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
  constexpr int kWaiters = 3;
  Event event(EventReset::kAuto);
  std::atomic<int> released{0};
  std::vector<ThreadHandle> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.push_back(ThreadHandle::Create([&] {
      if (event.Wait(kReleaseBound) == WaitResult::kSignaled) ++released;
    }));
  }
  for (int set = 1; set <= kWaiters; ++set) {
    event.Set();
    // Eventually waits for the count to catch up with this Set; the equality then shows, for
    // example, that Set 1 left released at 1, not 2.
    ASSERT_TRUE(vztest::Eventually([&] { return released.load() >= set; }));
    EXPECT_EQ(released.load(), set);
  }
  for (auto& thread : threads) EXPECT_EQ(thread.Wait(kReleaseBound), WaitResult::kSignaled);
  // All three Sets were taken by waiters, so nothing is left set.
  EXPECT_EQ(event.Wait(0), WaitResult::kTimeout);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event event(EventReset::kManual);
  std::atomic<int> released{0};
  std::vector<ThreadHandle> threads;
  for (int i = 0; i < 3; ++i) {
    threads.push_back(ThreadHandle::Create([&] {
      if (event.Wait(kReleaseBound) == WaitResult::kSignaled) ++released;
    }));
  }
  event.Set();
  for (auto& thread : threads) EXPECT_EQ(thread.Wait(kReleaseBound), WaitResult::kSignaled);
  EXPECT_EQ(released.load(), 3);
  // A manual-reset event stays set after releasing its waiters.
  EXPECT_EQ(event.Wait(0), WaitResult::kSignaled);
}

TEST(Event, WaitForAnyGivesTheIndexAndTakesOnlyThatEvent) {
  Event stop(EventReset::kManual);
  Event start(EventReset::kAuto);
  Event* const both[] = {&stop, &start};

  // Neither event is set yet, so both the zero wait and the timed wait end by timeout.
  EXPECT_EQ(WaitForAnyEvent(both, 0).result, WaitResult::kTimeout);
  EXPECT_EQ(WaitForAnyEvent(both, 20).result, WaitResult::kTimeout);

  start.Set();
  AnyEventResult r = WaitForAnyEvent(both, 0);
  EXPECT_EQ(r.result, WaitResult::kSignaled);
  EXPECT_EQ(r.index, 1u);
  EXPECT_EQ(start.Wait(0), WaitResult::kTimeout);  // the auto-reset event was taken

  // Both set: the lower index wins and the other keeps its state.
  start.Set();
  stop.Set();
  r = WaitForAnyEvent(both, 0);
  EXPECT_EQ(r.result, WaitResult::kSignaled);
  EXPECT_EQ(r.index, 0u);
  EXPECT_EQ(start.Wait(0), WaitResult::kSignaled);

  // An empty list or a null entry fails at once, without waiting.
  EXPECT_EQ(WaitForAnyEvent({}, 0).result, WaitResult::kFailed);
  Event* const withNull[] = {&stop, nullptr};
  EXPECT_EQ(WaitForAnyEvent(withNull, 0).result, WaitResult::kFailed);
}

TEST(Event, WaitForAnyWakesWhenAnotherThreadSets) {
  Event stop(EventReset::kManual);
  Event start(EventReset::kAuto);
  // 99 is no valid index here, so it shows that no signaled result was stored.
  std::atomic<std::size_t> woken{99};
  ThreadHandle worker = ThreadHandle::Create([&] {
    Event* const both[] = {&stop, &start};
    const AnyEventResult r = WaitForAnyEvent(both, kInfinite);
    if (r.result == WaitResult::kSignaled) woken = r.index;
  });
  // Still running after 20 ms shows that the worker is blocked in the wait before stop is set.
  EXPECT_EQ(worker.Wait(20), WaitResult::kTimeout);
  stop.Set();
  ASSERT_EQ(worker.Wait(kReleaseBound), WaitResult::kSignaled);
  EXPECT_EQ(woken.load(), 0u);
}

}  // namespace
}  // namespace platform
