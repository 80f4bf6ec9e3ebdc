/*
 * Exercises ThreadHandle's Win32-style contract from the outside: wait results, thread ids,
 * closing without ending the thread, stop requests in place of termination, and the rule that a
 * thread counts as ended only after its job is destroyed. Each test coordinates with its thread
 * through manual-reset events and bounds every wait that should succeed by kLongEnough, so a
 * broken handle fails the test instead of hanging it. Jobs capture locals by reference, so each
 * test waits for the thread, or for an event the job sets last, before those locals go away.
 */
#include "platform/thread/thread_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "platform/thread/event.h"
#include "platform/thread/sleep.h"

namespace platform {
namespace {

// Long enough that only a hung or broken thread reaches it, so a kTimeout with this limit means
// failure, not slowness.
constexpr std::uint32_t kLongEnough = 10000;  // bounds every wait that should succeed

TEST(ThreadHandle, ZeroWaitAsksWhetherTheThreadHasEnded) {
  Event release(EventReset::kManual);
  ThreadHandle thread = ThreadHandle::Create([&release] { release.Wait(kLongEnough); });
  ASSERT_TRUE(thread.IsValid());
  // Both a 0 ms query and a short timed wait answer kTimeout while the job is still blocked on
  // release.
  EXPECT_EQ(thread.Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(thread.Wait(30), WaitResult::kTimeout);
  release.Set();
  EXPECT_EQ(thread.Wait(kInfinite), WaitResult::kSignaled);
  // Once ended, the thread stays signalled, so later waits, even 0 ms ones, keep answering
  // kSignaled.
  EXPECT_EQ(thread.Wait(0), WaitResult::kSignaled);
}

TEST(ThreadHandle, IdsAreDistinctAndNeverTheNoThreadValue) {
  std::vector<ThreadHandle> threads;
  std::set<std::uint32_t> ids;
  // Each thread writes only its own slot; starting every slot at kNoThreadId makes an unwritten
  // slot fail the comparison below.
  std::vector<std::uint32_t> seenInside(8, kNoThreadId);
  for (std::size_t i = 0; i < seenInside.size(); ++i) {
    threads.push_back(ThreadHandle::Create([&seenInside, i] { seenInside[i] = CurrentThreadId(); }));
  }
  for (std::size_t i = 0; i < threads.size(); ++i) {
    // The signalled wait comes before seenInside[i] is read, so the job's write has already
    // happened.
    ASSERT_EQ(threads[i].Wait(kLongEnough), WaitResult::kSignaled);
    EXPECT_NE(threads[i].Id(), kNoThreadId);
    EXPECT_NE(threads[i].Id(), 0u);
    EXPECT_EQ(seenInside[i], threads[i].Id());
    ids.insert(threads[i].Id());
  }
  // The set drops duplicates, so its size equals the thread count only if all eight ids differ.
  EXPECT_EQ(ids.size(), threads.size());
  EXPECT_NE(CurrentThreadId(), kNoThreadId);
  EXPECT_EQ(ids.count(CurrentThreadId()), 0u);
}

TEST(ThreadHandle, ClosedHandleLeavesTheThreadRunningToItsEnd) {
  Event release(EventReset::kManual);
  Event finished(EventReset::kManual);
  ThreadHandle thread = ThreadHandle::Create([&] {
    release.Wait(kLongEnough);
    finished.Set();
  });
  // Close runs while the job is still blocked on release, so the thread outlives its handle.
  thread.Close();
  EXPECT_FALSE(thread.IsValid());
  // After Close the object answers like a default-constructed one: waits fail and Id gives
  // kNoThreadId.
  EXPECT_EQ(thread.Wait(0), WaitResult::kFailed);
  EXPECT_EQ(thread.Id(), kNoThreadId);
  release.Set();
  // The thread's end can only be seen through finished, since the closed handle can no longer be
  // waited on.
  EXPECT_EQ(finished.Wait(kLongEnough), WaitResult::kSignaled);
}

TEST(ThreadHandle, TerminateBecomesAStopRequestTheJobSees) {
  Event started(EventReset::kManual);
  Event stopped(EventReset::kManual);
  std::atomic<bool> stopSeenBeforeRequest{false};
  ThreadHandle thread = ThreadHandle::Create([&] {
    stopSeenBeforeRequest = IsStopRequested();
    started.Set();
    while (!IsStopRequested()) stopped.Wait(5);
    stopped.Set();
  });
  ASSERT_EQ(started.Wait(kLongEnough), WaitResult::kSignaled);
  thread.RequestStopAndClose();
  EXPECT_FALSE(thread.IsValid());
  EXPECT_EQ(stopped.Wait(kLongEnough), WaitResult::kSignaled);
  // The job read the flag before started was set, and the request only comes after that, so a true
  // here would mean the flag started set.
  EXPECT_FALSE(stopSeenBeforeRequest);
  EXPECT_FALSE(IsStopRequested());  // the test's own thread was never asked
}

// A thread has ended only once its job is gone too: an owner woken by the wait may free what the job held.
TEST(ThreadHandle, EndsOnlyAfterTheJobIsDestroyed) {
  struct SetOnDestruction {
    std::atomic<bool>* destroyed = nullptr;
    ~SetOnDestruction() {
      // The 50 ms pause before the flag is set means a handle that signalled as soon as the job
      // returned, before the job was destroyed, would leave destroyed false at the check below.
      Sleep(50);
      *destroyed = true;
    }
  };
  std::atomic<bool> destroyed{false};
  auto held = std::make_shared<SetOnDestruction>();
  held->destroyed = &destroyed;
  ThreadHandle thread = ThreadHandle::Create([held] {});
  held.reset();  // the job's copy is the last
  ASSERT_EQ(thread.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_TRUE(destroyed);
}

TEST(ThreadHandle, ThreadWaitingForItselfWithoutLimitFailsInsteadOfHanging) {
  std::shared_ptr<ThreadHandle> self = std::make_shared<ThreadHandle>();
  Event handleStored(EventReset::kManual);
  // -1 matches no WaitResult value, so a job that never stored its result also fails the final
  // check.
  std::atomic<int> result{-1};
  *self = ThreadHandle::Create([&] {
    // The job reads *self only after the new handle has been move-assigned into it and
    // handleStored is set.
    handleStored.Wait(kLongEnough);
    result = static_cast<int>(self->Wait(kInfinite));
  });
  handleStored.Set();
  ASSERT_EQ(self->Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(result, static_cast<int>(WaitResult::kFailed));
}

TEST(ThreadHandle, InvalidHandleWaitFails) {
  ThreadHandle none;
  EXPECT_EQ(none.Wait(0), WaitResult::kFailed);
  EXPECT_EQ(none.Wait(kInfinite), WaitResult::kFailed);
  none.RequestStopAndClose();  // harmless
}

}  // namespace
}  // namespace platform
