#include "foundation/settings/simple_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/eventually.h"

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
    if (!startedOnce.exchange(true)) started.set_value();
    releasedFuture.wait_for(kBound);
    runs++;
  }
  void Release() { released.set_value(); }

  std::promise<void> started;
  std::atomic<bool> startedOnce{false};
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
  auto job = std::make_shared<RecordingJob>();
  ASSERT_TRUE(slot.Start(job));
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(job->argument.load(), &slot);
  EXPECT_EQ(job->threadId.load(), slot.ThreadId());
  EXPECT_NE(job->threadId.load(), platform::CurrentThreadId());

  slot.Stop();  // ended: only the handle goes
  EXPECT_FALSE(slot.HasThread());
  EXPECT_EQ(slot.ThreadId(), job->threadId.load());
}

TEST(CSimpleThread, StartingAgainWaitsForTheEarlierThread) {
  CSimpleThread slot;
  auto first = std::make_shared<RecordingJob>(/*holdUntilReleased=*/true);
  auto second = std::make_shared<RecordingJob>();
  ASSERT_TRUE(slot.Start(first));
  ASSERT_EQ(first->started.get_future().wait_for(kBound), std::future_status::ready);

  auto restart = std::async(std::launch::async, [&] { return slot.Start(second); });
  EXPECT_EQ(restart.wait_for(100ms), std::future_status::timeout);  // blocked behind the first job
  EXPECT_EQ(second->runs.load(), 0);

  first->Release();
  ASSERT_EQ(restart.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(restart.get());
  EXPECT_EQ(first->runs.load(), 1);
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_EQ(second->runs.load(), 1);
  EXPECT_NE(second->threadId.load(), first->threadId.load());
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
  auto job = std::make_shared<StoppableJob>();
  ASSERT_TRUE(slot.Start(job));
  ASSERT_EQ(job->started.get_future().wait_for(kBound), std::future_status::ready);

  slot.Stop();
  EXPECT_FALSE(slot.HasThread());
  EXPECT_EQ(slot.ThreadId(), platform::kNoThreadId);
  ASSERT_EQ(job->ended.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(job->sawStopRequest.load());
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
  auto job = std::make_shared<CountingJob>();
  constexpr int kSlots = 200;
  for (int i = 0; i < kSlots; ++i) {
    auto slot = std::make_unique<CSimpleThread>();
    ASSERT_TRUE(slot->Start(job));
    slot->Stop();
  }
  EXPECT_TRUE(job->WaitForRuns(kSlots));
}

// What a job reports after its owner has let go of it; lives outside the job so it can be read afterwards.
struct JobReport {
  std::promise<void> started;
  std::promise<void> resume;
  std::promise<bool> finished;  // whether the job was still alive when it went on
  std::atomic<bool> destroyed{false};
};

// A job that waits until told to go on, then uses its own state, as a worker does after a stop request.
class LingeringJob : public ISimpleThreatCallback {
 public:
  explicit LingeringJob(std::shared_ptr<JobReport> report) : report_(std::move(report)) {}
  ~LingeringJob() override { report_->destroyed = true; }
  void Run(CSimpleThread*) override {
    report_->started.set_value();
    report_->resume.get_future().wait_for(kBound);
    steps_.push_back(1);  // a freed job would write into freed memory here
    report_->finished.set_value(!report_->destroyed.load());
  }

 private:
  std::shared_ptr<JobReport> report_;
  std::vector<int> steps_;
};

TEST(CSimpleThread, AnOwnerMayFreeItsJobRightAfterStopWhileTheThreadStillRuns) {
  auto report = std::make_shared<JobReport>();
  CSimpleThread slot;
  // Allocated apart from its control block, so that its memory goes when it is destroyed and a sanitizer sees
  // any later use.
  std::shared_ptr<LingeringJob> job(std::make_unique<LingeringJob>(report));
  ASSERT_TRUE(slot.Start(job));
  ASSERT_EQ(report->started.get_future().wait_for(kBound), std::future_status::ready);

  slot.Stop();  // still running: abandoned
  job.reset();  // the owner's last step
  EXPECT_FALSE(report->destroyed.load());

  report->resume.set_value();
  auto finished = report->finished.get_future();
  ASSERT_EQ(finished.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(finished.get());
  // Once the thread is done with it, the job goes.
  EXPECT_TRUE(vztest::Eventually([&] { return report->destroyed.load(); }));
}

// A job that owns the slot it runs on, as managers do.
class SelfOwnedJob : public ISimpleThreatCallback, public std::enable_shared_from_this<SelfOwnedJob> {
 public:
  bool Start() { return slot_.Start(shared_from_this()); }
  void Run(CSimpleThread*) override {}
  CSimpleThread& slot() { return slot_; }

 private:
  CSimpleThread slot_;
};

TEST(CSimpleThread, AJobThatOwnsItsSlotIsFreedWhenItsOwnerAndItsThreadAreDone) {
  auto job = std::make_shared<SelfOwnedJob>();
  const std::weak_ptr<SelfOwnedJob> watch = job;
  ASSERT_TRUE(job->Start());
  ASSERT_EQ(job->slot().Wait(20000), platform::WaitResult::kSignaled);
  job.reset();
  EXPECT_TRUE(vztest::Eventually([&] { return watch.expired(); }));
}

// A job that starts the slot running it again, from its own thread.
class RestartingJob : public ISimpleThreatCallback {
 public:
  void Run(CSimpleThread* slot) override {
    ownId = platform::CurrentThreadId();
    restarted = slot->Start(next);
    slotThreadIdAfter = slot->ThreadId();
    slotHasThreadAfter = slot->HasThread();
  }
  std::shared_ptr<CountingJob> next = std::make_shared<CountingJob>();
  std::atomic<std::uint32_t> ownId{0}, slotThreadIdAfter{0};
  std::atomic<bool> restarted{true}, slotHasThreadAfter{false};
};

TEST(CSimpleThread, ARestartFromTheSlotsOwnThreadIsRefusedSoTheSlotNeverHasTwoThreads) {
  CSimpleThread slot;
  auto job = std::make_shared<RestartingJob>();
  ASSERT_TRUE(slot.Start(job));
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);  // the slot still holds the first thread
  EXPECT_FALSE(job->restarted.load());
  EXPECT_TRUE(job->slotHasThreadAfter.load());
  EXPECT_EQ(job->slotThreadIdAfter.load(), job->ownId.load());
  EXPECT_EQ(slot.ThreadId(), job->ownId.load());
  // The refused job never ran; the slot starts normally from its owner afterwards.
  ASSERT_TRUE(slot.Start(job->next));
  EXPECT_TRUE(job->next->WaitForRuns(1));
}

// SimpleThreadProc runs the slot's job right here, with the slot's parameter.
TEST(SimpleThreadProc, RunsTheSlotsJobOnTheCallingThreadWithTheSlotAsArgument) {
  CSimpleThread slot;
  auto job = std::make_shared<RecordingJob>();
  ASSERT_TRUE(slot.Start(job));
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  job->argument = nullptr;

  EXPECT_EQ(SimpleThreadProc(&slot), 0u);
  EXPECT_EQ(job->argument.load(), &slot);
  EXPECT_EQ(job->threadId.load(), platform::CurrentThreadId());
  EXPECT_EQ(job->runs.load(), 2);
}

TEST(SimpleThreadProc, DoesNothingWithoutASlotOrAJob) {
  EXPECT_EQ(SimpleThreadProc(nullptr), 0u);
  CSimpleThread neverStarted;
  EXPECT_EQ(SimpleThreadProc(&neverStarted), 0u);

  CSimpleThread slot;
  auto job = std::make_shared<CountingJob>();
  ASSERT_TRUE(slot.Start(job));
  ASSERT_TRUE(job->WaitForRuns(1));
  ASSERT_EQ(slot.Wait(20000), platform::WaitResult::kSignaled);
  std::weak_ptr<CountingJob> watch = job;
  job.reset();
  ASSERT_TRUE(watch.expired());
  EXPECT_EQ(SimpleThreadProc(&slot), 0u);  // the job is gone: nothing to run
}

}  // namespace
