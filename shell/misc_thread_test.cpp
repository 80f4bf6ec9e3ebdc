/*
 * Starts a MiscThread, checks that it registers its managed id, runs posted tasks in posting order
 * on a thread other than the caller's, and after Stop unregisters the id so later posts are
 * refused.
 */
#include "shell/misc_thread.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "kit/nbase/thread_manager.h"

namespace {

TEST(MiscThreadTest, RunsPostedTasksInOrderOnItsOwnThreadUntilStopped) {
  MiscThread misc("Global Misc Thread", MISC_THREAD_ID);
  ASSERT_TRUE(misc.Start());
  // Init registers the id on the new thread, so the check below must wait for the start.
  misc.WaitUntilStarted();
  EXPECT_TRUE(nbase::ThreadManager::IsRegistered(MISC_THREAD_ID));

  std::vector<int> order;
  std::promise<std::thread::id> ranOn;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(nbase::ThreadManager::PostTask(MISC_THREAD_ID, [&order, i] { order.push_back(i); }));
  ASSERT_TRUE(nbase::ThreadManager::PostTask(MISC_THREAD_ID, [&ranOn] {
    EXPECT_EQ(nbase::ThreadManager::CurrentThreadId(), MISC_THREAD_ID);
    ranOn.set_value(std::this_thread::get_id());
  }));
  // Waiting for the last task means the five earlier pushes already ran, so `order` is complete
  // when checked.
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

  misc.Stop();
  EXPECT_FALSE(nbase::ThreadManager::IsRegistered(MISC_THREAD_ID));
  EXPECT_FALSE(nbase::ThreadManager::PostTask(MISC_THREAD_ID, [] {}));
}

}  // namespace
