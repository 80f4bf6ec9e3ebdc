#include "foundation/settings/simple_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 20s;  // generous: only a broken slot ever waits this long

// A job that records where it ran and can be held until released.
class RecordingJob : public ISimpleThreatCallback {
 public:
  explicit RecordingJob(bool holdUntilReleased = false) {
    if (!holdUntilReleased) Release();
  }
  void Run(CSimpleThread* slot) override {
    argument = slot;
    threadId = platform::CurrentThreadId();
    started.set_value();
    releasedFuture.wait_for(kBound);
    runs++;
  }
  void Release() { released.set_value(); }

  std::promise<void> started;
  std::atomic<CSimpleThread*> argument{nullptr};
  std::atomic<std::uint32_t> threadId{0};
  std::atomic<int> runs{0};

 private:
  std::promise<void> released;
  std::shared_future<void> releasedFuture = released.get_future().share();
};

TEST(CSimpleThread, ANeverStartedSlotHasNoThreadAndStopDoesNothing) {
  CSimpleThread slot;
  EXPECT_EQ(slot.ThreadId(), platform::kNoThreadId);
  EXPECT_FALSE(slot.HasThread());
  slot.Stop();
  EXPECT_FALSE(slot.HasThread());
  EXPECT_EQ(slot.Wait(0), platform::WaitResult::kFailed);
}

TEST(CSimpleThread, RunsTheJobOnItsOwnThreadWithTheSlotAsArgument) {
  CSimpleThread slot;
  RecordingJob job;
  ASSERT_TRUE(slot.Start(&job));
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(job.argument.load(), &slot);
  EXPECT_EQ(job.threadId.load(), slot.ThreadId());
  EXPECT_NE(job.threadId.load(), platform::CurrentThreadId());

  slot.Stop();  // ended: only the handle goes
  EXPECT_FALSE(slot.HasThread());
  EXPECT_EQ(slot.ThreadId(), job.threadId.load());
}

TEST(CSimpleThread, StartingAgainWaitsForTheEarlierThread) {
  CSimpleThread slot;
  RecordingJob first(/*holdUntilReleased=*/true);
  RecordingJob second;
  ASSERT_TRUE(slot.Start(&first));
  ASSERT_EQ(first.started.get_future().wait_for(kBound), std::future_status::ready);

  auto restart = std::async(std::launch::async, [&] { return slot.Start(&second); });
  EXPECT_EQ(restart.wait_for(100ms), std::future_status::timeout);  // blocked behind the first job
  EXPECT_EQ(second.runs.load(), 0);

  first.Release();
  ASSERT_EQ(restart.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(restart.get());
  EXPECT_EQ(first.runs.load(), 1);
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(second.runs.load(), 1);
  EXPECT_NE(second.threadId.load(), first.threadId.load());
}

// A job that runs until asked to stop.
class StoppableJob : public ISimpleThreatCallback {
 public:
  void Run(CSimpleThread*) override {
    started.set_value();
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!platform::IsStopRequested() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    sawStopRequest = platform::IsStopRequested();
    ended.set_value();
  }
  std::promise<void> started, ended;
  std::atomic<bool> sawStopRequest{false};
};

TEST(CSimpleThread, StopOnARunningThreadAsksItToStopAndLetsGo) {
  CSimpleThread slot;
  StoppableJob job;
  ASSERT_TRUE(slot.Start(&job));
  ASSERT_EQ(job.started.get_future().wait_for(kBound), std::future_status::ready);

  slot.Stop();
  EXPECT_FALSE(slot.HasThread());
  EXPECT_EQ(slot.ThreadId(), platform::kNoThreadId);
  ASSERT_EQ(job.ended.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(job.sawStopRequest.load());
}

// A job that only counts its runs and never touches the slot it is given.
class CountingJob : public ISimpleThreatCallback {
 public:
  void Run(CSimpleThread*) override {
    std::lock_guard lock(mutex_);
    ++runs_;
    changed_.notify_all();
  }
  bool WaitForRuns(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return runs_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int runs_ = 0;
};

TEST(CSimpleThread, AnAbandonedThreadNeverReadsItsSlotAgain) {
  // An owner may stop a slot right after starting it and free the slot at once: the new thread must run the
  // job it was started with, without reading the freed slot.
  CountingJob job;
  constexpr int kSlots = 200;
  for (int i = 0; i < kSlots; ++i) {
    auto slot = std::make_unique<CSimpleThread>();
    ASSERT_TRUE(slot->Start(&job));
    slot->Stop();
  }
  EXPECT_TRUE(job.WaitForRuns(kSlots));
}

}  // namespace
