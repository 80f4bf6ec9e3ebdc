#include "shell/kit_window_endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/loop_core.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/ipc/ipc_test_fixture.h"
#include "shell/instance_hand_off.h"
#include "foundation/messages/window_messages.h"
#include "testing/eventually.h"

namespace {

using platform::ipc::TestChild;

// This thread plays the user-interface thread: it owns the main window and its loop, and it stops the endpoint
// while a second instance (a real process) waits for it. What the window and the activation see is recorded here.
class KitWindowEndpointTest : public platform::ipc::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    window_ = kit::CreateWindowHandle({kMainWindowClass, kMainWindowCaption,
                                       [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                         if (message == WM_ZEDAROV_SHARED_MEMORY &&
                                             wParam == static_cast<WPARAM>(HandOffArea::kGid)) {
                                           taken_.push_back(TakeHandOffText(kGidSharedMemory));
                                         }
                                         return 0;
                                       }});
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(endpoint_.Start());
    loop_.RunUntilIdle();
  }
  void TearDown() override {
    endpoint_.Stop();
    kit::DestroyWindow(window_);
    nbase::ThreadManager::UnregisterThread();
    RuntimeFolderTest::TearDown();
  }

  void StartSecond(TestChild& second, const std::string& text) {
    ASSERT_TRUE(second.Start(platform::ipc::TestProgramFolder() + "/shell_test_instance", {"second", text}));
  }

  // The second instance's next request has reached this thread's queue, where it stays: this thread is busy here
  // until it stops the endpoint. (The queue is looked at directly: any waiting that serves the loop would serve
  // the request too.)
  bool RequestQueued() {
    return vztest::Eventually([this] { return loop_.core()->HasReadyWork(); });
  }

  nbase::MessageLoop loop_{nbase::LoopContext::kOwn};
  HWND window_ = nullptr;
  std::vector<std::wstring> taken_;
  int activations_ = 0;
  KitWindowEndpoint endpoint_{HandOffMessages(), [this](HWND) { ++activations_; }};
};

// The send is served before the stop returns, so the second instance goes on, its text taken.
TEST_F(KitWindowEndpointTest, StoppingOnTheWindowsThreadServesTheSendThatWaitsForIt) {
  TestChild second;
  StartSecond(second, "0123456789abcdef");
  // The activation comes first; once it is served, the send follows.
  ASSERT_TRUE(loop_.RunUntil([this] { return activations_ == 1; }, std::chrono::seconds(20)));
  ASSERT_TRUE(RequestQueued());
  endpoint_.Stop();
  EXPECT_EQ(taken_, std::vector<std::wstring>{L"0123456789abcdef"});
  EXPECT_EQ(second.ReadLine(), "handed");
  EXPECT_TRUE(second.Wait().has_value());
}

// An activation is plain work for this thread, which runs none during the stop: it is answered at once instead,
// and never carried out once the endpoint is gone.
TEST_F(KitWindowEndpointTest, StoppingOnTheWindowsThreadAnswersTheActivationThatWaitsForIt) {
  TestChild second;
  StartSecond(second, "fedcba9876543210");
  ASSERT_TRUE(RequestQueued());
  endpoint_.Stop();
  loop_.RunUntilIdle();
  EXPECT_EQ(activations_, 0);
  EXPECT_EQ(second.ReadLine(), "handed");
  EXPECT_TRUE(second.Wait().has_value());
  EXPECT_TRUE(taken_.empty());
}

}  // namespace
