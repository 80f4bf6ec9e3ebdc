#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/nbase/callback.h"
#include "kit/nbase/clock.h"
#include "kit/nbase/framework_thread.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/nested_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/crash/crash_filter.h"
#include "platform/ipc/test_child.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace nbase {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

// Registers itself as the misc thread from its own Init, the way the program's background thread does.
class MiscThread : public FrameworkThread {
 public:
  MiscThread() : FrameworkThread("Global Misc Thread") {}
  ~MiscThread() override { Stop(); }

 protected:
  void Init() override { ThreadManager::RegisterThread(MISC_THREAD_ID); }
  void Cleanup() override { ThreadManager::UnregisterThread(); }
};

// The test's own thread plays the UI thread.
class NbaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ThreadManager::RegisterThread(UI_THREAD_ID)); }
  void TearDown() override { ThreadManager::UnregisterThread(); }

  MessageLoop ui_loop_{LoopContext::kProcessDefault};
};

TEST_F(NbaseTest, TasksPostedByIdRunInOrderOnTheManagedThread) {
  MiscThread misc;
  ASSERT_TRUE(misc.Start());
  misc.WaitUntilStarted();
  // Posting right after the start must work: Init registered the id before the start was reported.
  ASSERT_TRUE(ThreadManager::IsRegistered(MISC_THREAD_ID));

  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<int> managed_ids;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(ThreadManager::PostTask(MISC_THREAD_ID, [&, i] {
      std::lock_guard guard(lock);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      managed_ids.push_back(ThreadManager::CurrentThreadId());
    }));
  }
  std::promise<void> drained;
  ThreadManager::PostTask(MISC_THREAD_ID, [&] { drained.set_value(); });
  ASSERT_EQ(drained.get_future().wait_for(kBound), std::future_status::ready);

  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  for (auto id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  for (int id : managed_ids) EXPECT_EQ(id, MISC_THREAD_ID);
  EXPECT_EQ(ThreadManager::CurrentThreadId(), UI_THREAD_ID);

  misc.Stop();
  EXPECT_FALSE(ThreadManager::IsRegistered(MISC_THREAD_ID));
  EXPECT_FALSE(ThreadManager::PostTask(MISC_THREAD_ID, [] {}));
}

// GTK dispatches its events on the process's default GLib context: the UI loop must serve it, other loops must not.
TEST_F(NbaseTest, OnlyTheUiLoopServesTheDefaultGlibContext) {
  MiscThread misc;
  misc.Start();
  misc.WaitUntilStarted();
  std::atomic<std::thread::id> served_on{};
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<std::atomic<std::thread::id>*>(data)->store(std::this_thread::get_id());
        return G_SOURCE_REMOVE;
      },
      &served_on);
  std::promise<void> misc_ran;
  ThreadManager::PostTask(MISC_THREAD_ID, [&] { misc_ran.set_value(); });
  ASSERT_EQ(misc_ran.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(served_on.load(), std::thread::id());  // the misc loop ran, the default context's source did not
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return served_on.load() != std::thread::id(); }, kBound));
  EXPECT_EQ(served_on.load(), std::this_thread::get_id());
}

// A library on another thread may iterate the default context (its own private loop): it must leave the UI loop's
// work to the UI thread.
TEST_F(NbaseTest, ForeignIterationOfTheDefaultContextLeavesUiWorkAlone) {
  std::atomic<int> ran{0};
  std::atomic<std::thread::id> ran_on{};
  auto task = [&] {
    ran_on = std::this_thread::get_id();
    ++ran;
  };
  ui_loop_.PostTask(task);
  ui_loop_.PostDelayedTask(task, 0ms);
  std::thread foreign([] {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  });
  foreign.join();
  EXPECT_EQ(ran.load(), 0);
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return ran.load() == 2; }, kBound));
  EXPECT_EQ(ran_on.load(), std::this_thread::get_id());
}

// Posts from another thread that never let the queue run dry (each task a little work, like a progress message) must
// still leave turns to GTK's redraw (a timeout at redraw priority, as GDK's frame clock uses) and to idle sources on
// the same context.
TEST_F(NbaseTest, StreamingTasksLeaveTurnsToRedrawAndIdleSources) {
  constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;
  constexpr int kBacklog = 5000;
  struct Turns {
    std::atomic<int> redraw{0};
    std::atomic<int> idle{0};
  } turns;
  GSource* redraw = g_timeout_source_new(16);
  g_source_set_priority(redraw, kRedrawPriority);
  auto count_redraw = [](gpointer data) -> gboolean {
    ++static_cast<Turns*>(data)->redraw;
    return G_SOURCE_CONTINUE;
  };
  auto count_idle = [](gpointer data) -> gboolean {
    ++static_cast<Turns*>(data)->idle;
    return G_SOURCE_CONTINUE;
  };
  g_source_set_callback(redraw, count_redraw, &turns, nullptr);
  g_source_attach(redraw, nullptr);
  guint idle = g_idle_add(count_idle, &turns);

  std::atomic<bool> streaming{true};
  std::atomic<int> backlog{0};
  std::atomic<long> served{0};
  std::thread streamer([&] {
    while (streaming.load()) {
      if (backlog.load() >= kBacklog) {
        std::this_thread::yield();
        continue;
      }
      ++backlog;
      ui_loop_.PostTask([&] {
        const auto until = std::chrono::steady_clock::now() + 20us;
        while (std::chrono::steady_clock::now() < until) {
        }
        --backlog;
        ++served;
      });
    }
  });
  EXPECT_TRUE(vztest::Eventually([&] { return backlog.load() >= kBacklog; }));
  const bool took_turns = ui_loop_.RunUntil([&] { return turns.redraw.load() >= 20 && turns.idle.load() >= 20; }, kBound);
  streaming = false;
  streamer.join();
  g_source_remove(idle);
  g_source_destroy(redraw);
  g_source_unref(redraw);
  EXPECT_TRUE(took_turns) << "redraws " << turns.redraw.load() << ", idles " << turns.idle.load() << ", tasks "
                          << served.load();
  EXPECT_GT(served.load(), 1000);
}

// A wait whose condition is slower to check than the wait's own tick (reading a window back from the screen)
// still lets idle-priority work run meanwhile: GTK paints at that priority, so the condition could never come true.
TEST_F(NbaseTest, ASlowConditionStillLeavesIdlePriorityWorkItsTurn) {
  bool redrawn = false;
  GSource* redraw = g_idle_source_new();
  g_source_set_priority(redraw, G_PRIORITY_HIGH_IDLE + 20);
  g_source_set_callback(
      redraw,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &redrawn, nullptr);
  g_source_attach(redraw, nullptr);
  const bool seen = ui_loop_.RunUntil(
      [&] {
        std::this_thread::sleep_for(8ms);
        return redrawn;
      },
      2s);
  g_source_destroy(redraw);
  g_source_unref(redraw);
  EXPECT_TRUE(seen);
}

// Tests lean on RunUntilIdle to run everything due: taking turns with other sources must not end it early.
TEST_F(NbaseTest, RunUntilIdleRunsEveryReadyTaskHoweverMany) {
  int ran = 0;
  for (int i = 0; i < 1000; ++i) ui_loop_.PostTask([&] { ++ran; });
  EXPECT_TRUE(ui_loop_.RunUntilIdle());
  EXPECT_EQ(ran, 1000);
  EXPECT_FALSE(ui_loop_.RunUntilIdle());
}

TEST_F(NbaseTest, PostingToAnUnknownIdFails) {
  EXPECT_FALSE(ThreadManager::PostTask(7, [] {}));
  EXPECT_FALSE(ThreadManager::PostDelayedTask(7, [] {}, 1ms));
}

TEST_F(NbaseTest, AnIdTakenByALiveLoopCannotBeTakenAgain) {
  std::promise<bool> second;
  std::thread other([&] {
    MessageLoop loop(LoopContext::kOwn);
    second.set_value(ThreadManager::RegisterThread(UI_THREAD_ID));
  });
  other.join();
  EXPECT_FALSE(second.get_future().get());
}

// A thread whose loop ended without unregistering, and whose id a new loop has taken since, must not take the id
// away from that loop when it unregisters late.
TEST_F(NbaseTest, UnregisteringLeavesAnIdThatAnotherLoopHoldsNow) {
  constexpr int kId = 5;
  std::promise<void> loop_gone;
  std::promise<void> taken_over;
  std::thread old_owner([&] {
    {
      MessageLoop loop(LoopContext::kOwn);
      ThreadManager::RegisterThread(kId);
    }
    loop_gone.set_value();
    taken_over.get_future().wait();
    ThreadManager::UnregisterThread();
  });
  loop_gone.get_future().wait();
  MiscThread misc;  // registers MISC_THREAD_ID; take kId from its own thread as well
  misc.Start();
  misc.WaitUntilStarted();
  std::promise<bool> registered;
  misc.message_loop()->PostTask([&] { registered.set_value(ThreadManager::RegisterThread(kId)); });
  ASSERT_TRUE(registered.get_future().get());
  taken_over.set_value();
  old_owner.join();
  EXPECT_TRUE(ThreadManager::IsRegistered(kId));
}

TEST_F(NbaseTest, TaskFromAnotherThreadRunsOnTheUiThread) {
  std::thread::id ran_on;
  std::thread poster([&] { ThreadManager::PostTask(UI_THREAD_ID, [&] { ran_on = std::this_thread::get_id(); }); });
  poster.join();
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return ran_on != std::thread::id(); }, kBound));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(NbaseTest, DelayedTasksRunWhenDueInDueOrder) {
  ScopedTestClock clock;
  std::vector<std::string> ran;
  struct Case {
    const char* name;
    int delay_ms;
  };
  const Case cases[] = {{"toast", 3000}, {"quit-poll", 500}, {"dialog", 5000}, {"second-500", 500}, {"now", 0}};
  for (const Case& c : cases) {
    ThreadManager::PostDelayedTask(UI_THREAD_ID, [&ran, c] { ran.push_back(c.name); }, std::chrono::milliseconds(c.delay_ms));
  }
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"now"}));

  clock.Advance(499ms);
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(ran.size(), 1u);
  clock.Advance(1ms);
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "quit-poll", "second-500"}));

  clock.Advance(2499ms);  // 2999 ms in all: the toast is not due yet
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(ran.size(), 3u);
  clock.Advance(1ms);
  ui_loop_.RunUntilIdle();
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran.back(), "toast");

  clock.Advance(5000ms);
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "quit-poll", "second-500", "toast", "dialog"}));
}

TEST_F(NbaseTest, DelayedTaskOnAnotherThreadFollowsTheTestClock) {
  ScopedTestClock clock;
  MiscThread misc;
  misc.Start();
  misc.WaitUntilStarted();
  std::atomic<bool> ran{false};
  ThreadManager::PostDelayedTask(MISC_THREAD_ID, [&] { ran = true; }, 300ms);
  // A task posted after it and run to completion shows the misc loop has looked at the clock once more.
  std::promise<void> seen;
  ThreadManager::PostTask(MISC_THREAD_ID, [&] { seen.set_value(); });
  ASSERT_EQ(seen.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(ran);
  clock.Advance(300ms);
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return ran.load(); }, kBound));
}

TEST_F(NbaseTest, DelayedTaskWaitsForRealTime) {
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ran_at;
  ThreadManager::PostDelayedTask(UI_THREAD_ID, [&] { ran_at = std::chrono::steady_clock::now(); }, 30ms);
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return ran_at != std::chrono::steady_clock::time_point(); }, kBound));
  EXPECT_GE(ran_at - start, 30ms);
}

class Owner : public SupportWeakCallback {
 public:
  int value = 42;
};

TEST_F(NbaseTest, WeakCallbackDoesNothingOnceItsOwnerIsGone) {
  int calls = 0;
  auto owner = std::make_unique<Owner>();
  auto count = owner->ToWeakCallback([&calls] { ++calls; });
  auto read = owner->ToWeakCallback([&owner](int add) { return owner->value + add; });
  ThreadManager::PostTask(UI_THREAD_ID, count);
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read(1), 43);

  ThreadManager::PostTask(UI_THREAD_ID, count);
  owner.reset();
  ui_loop_.RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(count.Expired());
  EXPECT_EQ(read(1), 0);  // no owner to read from: the result type's default
}

TEST_F(NbaseTest, CopiedOwnerHasItsOwnLifetime) {
  int calls = 0;
  auto original = std::make_unique<Owner>();
  Owner copy = *original;
  auto from_original = original->ToWeakCallback([&calls] { ++calls; });
  original.reset();
  from_original();
  EXPECT_EQ(calls, 0);
  copy.ToWeakCallback([&calls] { ++calls; })();
  EXPECT_EQ(calls, 1);
}

TEST_F(NbaseTest, NestedLoopServesTasksUntilQuit) {
  std::vector<std::string> ran;
  NestedLoop nested;
  ThreadManager::PostTask(UI_THREAD_ID, [&] {
    ran.push_back("modal start");
    std::thread worker([&] {
      ThreadManager::PostTask(UI_THREAD_ID, [&] { ran.push_back("served inside"); });
      ThreadManager::PostTask(UI_THREAD_ID, [&] { nested.Quit(); });
    });
    nested.Run();
    worker.join();
    ran.push_back("modal end");
  });
  ThreadManager::PostTask(UI_THREAD_ID, [&] { ran.push_back("queued behind the modal task"); });
  ASSERT_TRUE(ui_loop_.RunUntil([&] { return ran.size() == 4; }, kBound));
  EXPECT_EQ(ran, (std::vector<std::string>{"modal start", "queued behind the modal task", "served inside", "modal end"}));
}

TEST_F(NbaseTest, QuitOfTheOuterLoopEndsANestedLoop) {
  bool returned = false;
  ThreadManager::PostTask(UI_THREAD_ID, [&] {
    NestedLoop nested;
    ThreadManager::PostTask(UI_THREAD_ID, [&] { ui_loop_.Quit(); });
    nested.Run();
    returned = true;
  });
  ui_loop_.Run();
  EXPECT_TRUE(returned);
  // After Run the loop takes no more work.
  EXPECT_FALSE(ThreadManager::PostTask(UI_THREAD_ID, [] {}));
}

// Stop joins: a thread that never ends would hang the test until the ctest time-out. The stop runs on a helper
// thread instead, watched for a bounded time; on a hang the stuck thread and its object are left behind.
bool StopsWithin(std::unique_ptr<FrameworkThread>& thread, std::chrono::seconds bound) {
  auto stopped = std::make_shared<std::promise<void>>();
  std::future<void> done = stopped->get_future();
  std::thread([stopper = thread.get(), stopped] {
    stopper->Stop();
    stopped->set_value();
  }).detach();
  if (done.wait_for(bound) == std::future_status::ready) return true;
  (void)thread.release();  // the helper is still inside its Stop
  return false;
}

TEST_F(NbaseTest, StopBeforeTheLoopRunsStillEndsTheThread) {
  // The stop may land before Init or just after it: a few rounds make the early case likely.
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<FrameworkThread> misc = std::make_unique<MiscThread>();
    ASSERT_TRUE(misc->Start());
    ASSERT_TRUE(StopsWithin(misc, kBound)) << "round " << round << ": Stop did not end the thread";
    EXPECT_FALSE(misc->IsRunning());
  }
}

TEST_F(NbaseTest, RunOnCurrentThreadCallsInitLoopCleanup) {
  struct MainThread : FrameworkThread {
    MainThread() : FrameworkThread("MainThread") {}
    std::vector<std::string> steps;
    void Init() override {
      steps.push_back("init");
      MessageLoop::Current()->PostTask([this] {
        steps.push_back("task");
        MessageLoop::Current()->Quit();
      });
    }
    void Cleanup() override { steps.push_back("cleanup"); }
  };
  // Run on a separate thread: the test's own loop already occupies this one.
  MainThread main;
  std::thread runner([&] { main.RunOnCurrentThreadWithLoop(); });
  runner.join();
  EXPECT_EQ(main.steps, (std::vector<std::string>{"init", "task", "cleanup"}));
}

TEST(FrameworkThreadCrashTest, StackOverflowOnTheThreadLeavesADump) {
  vztest::TempDir folder;
  platform::ipc::TestChild child;
  ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/framework_thread_crash_child", {folder.Host()}));
  ASSERT_EQ(child.ReadLine(), "installed");
  EXPECT_EQ(child.ReadLine(), platform::crash::kCrashMessage);
  const auto status = child.Wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Host())) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(vztest::ReadBytes(dumps[0].string()).value_or("").rfind("signal 11 SIGSEGV\n", 0), 0u);
}

}  // namespace
}  // namespace nbase
