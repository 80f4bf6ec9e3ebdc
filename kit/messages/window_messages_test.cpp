/*
 * Checks the window calls with a fixture that registers the test thread as UI_THREAD_ID and gives
 * it a process-default loop driven through RunUntil. Windows of other threads live on LoopThread
 * instances. Their Call runs work there and waits with a message pump, so that work may send back
 * to this thread's windows. Journal records each message a procedure sees along with its thread,
 * which is how tests check order, thread and what was dropped. Windows are destroyed on their
 * owning thread, by ScopedWindow here or inside Call elsewhere.
 */
#include "kit/messages/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/nbase/clock.h"
#include "kit/nbase/framework_thread.h"
#include "kit/nbase/loop_core.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/nested_loop.h"
#include "kit/nbase/thread_manager.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
// Upper bound for every wait, so a hang fails the test instead of blocking it.
constexpr auto kBound = 10s;
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kWork = WM_USER + 2;

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::thread::id thread;
};

// What a window's procedure saw, readable from any thread.
class Journal {
 public:
  // The record is made before extra runs and the lock is released first, so extra may send or post
  // without holding it; extra's result becomes the procedure's result.
  WindowProc Proc(std::function<LRESULT(UINT, WPARAM, LPARAM)> extra = nullptr) {
    return [this, extra](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      {
        std::lock_guard guard(lock_);
        seen_.push_back({message, wParam, lParam, std::this_thread::get_id()});
      }
      return extra ? extra(message, wParam, lParam) : 0;
    };
  }
  // Returns a copy, so callers may iterate while the procedure keeps appending on another thread.
  std::vector<Seen> All() {
    std::lock_guard guard(lock_);
    return seen_;
  }
  std::vector<WPARAM> WParamsOf(UINT message) {
    std::vector<WPARAM> result;
    for (const Seen& s : All()) {
      if (s.message == message) result.push_back(s.wParam);
    }
    return result;
  }

 private:
  std::mutex lock_;
  std::vector<Seen> seen_;
};

// A thread with its own loop on which the test creates windows and runs work.
class LoopThread : public nbase::FrameworkThread {
 public:
  LoopThread() : FrameworkThread("kit test") {
    Start();
    WaitUntilStarted();
  }
  // Stopping the loop in the destructor also destroys windows still open on it.
  ~LoopThread() override { Stop(); }

  // Runs `fn` on the thread and waits for it, serving sends to the caller's windows meanwhile.
  template <typename Fn>
  auto Call(Fn fn) {
    using Result = decltype(fn());
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    message_loop()->PostTask([promise, fn] {
      if constexpr (std::is_void_v<Result>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    });
    // Pumping rather than blocking lets fn send to windows of the calling thread without a
    // deadlock.
    bool ready = WaitWithMessagePump([&] { return future.wait_for(0s) == std::future_status::ready; }, kBound);
    // Checked before get, so a timeout is reported; get then still blocks until fn finishes.
    EXPECT_TRUE(ready);
    return future.get();
  }
  void Post(nbase::StdClosure task) { message_loop()->PostTask(std::move(task)); }
};

HWND MakeWindow(std::wstring class_name, std::wstring caption, WindowProc proc, bool top_level = true) {
  return CreateWindowHandle(WindowSpec{std::move(class_name), std::move(caption), std::move(proc), top_level});
}

// A window of the test's own thread, destroyed before the state its procedure points at (declare it after that).
class ScopedWindow {
 public:
  explicit ScopedWindow(HWND hwnd) : hwnd_(hwnd) {}
  // Destroys on the thread that made the window, which DestroyWindow requires.
  ~ScopedWindow() { DestroyWindow(hwnd_); }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  operator HWND() const { return hwnd_; }

 private:
  HWND hwnd_;
};

class WindowMessagesTest : public ::testing::Test {
 protected:
  // Registration gives windows made here the managed thread id UI_THREAD_ID, which
  // EnumTopLevelWindows reports.
  void SetUp() override { ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID)); }
  void TearDown() override { nbase::ThreadManager::UnregisterThread(); }
  bool RunUntil(const std::function<bool()>& done) { return ui_loop_.RunUntil(done, kBound); }

  nbase::MessageLoop ui_loop_{nbase::LoopContext::kProcessDefault};
};

TEST_F(WindowMessagesTest, PostedMessagesArriveInOrderOnTheOwningThread) {
  Journal journal;
  ScopedWindow hwnd(MakeWindow(L"Order", L"", journal.Proc()));
  // All 20 posts are queued before the loop runs, so arrival order is queue order, not timing.
  std::thread poster([&] {
    for (WPARAM i = 0; i < 20; ++i) EXPECT_TRUE(PostMessage(hwnd, kWork, i, -static_cast<LPARAM>(i)));
  });
  poster.join();
  ASSERT_TRUE(RunUntil([&] { return journal.All().size() == 20; }));
  auto seen = journal.All();
  for (WPARAM i = 0; i < 20; ++i) {
    EXPECT_EQ(seen[i].wParam, i);
    EXPECT_EQ(seen[i].lParam, -static_cast<LPARAM>(i));
    // Every call runs on the test thread that owns the window, whichever thread posted it.
    EXPECT_EQ(seen[i].thread, std::this_thread::get_id());
  }
}

TEST_F(WindowMessagesTest, CrossThreadSendRunsOnTheOwnerAndReturnsItsResult) {
  LoopThread owner;
  Journal journal;
  HWND hwnd = owner.Call([&] { return MakeWindow(L"Owner", L"", journal.Proc([](UINT, WPARAM w, LPARAM l) {
                                                    return static_cast<LRESULT>(w) * 10 + l;
                                                  })); });
  std::thread::id owner_thread = owner.Call([] { return std::this_thread::get_id(); });

  // The procedure answers wParam * 10 + lParam: 4 and 2 give 42, and 7 and 1 give 71.
  EXPECT_EQ(SendMessage(hwnd, kWork, 4, 2), 42);  // from a loop thread (this one)
  LRESULT from_plain_thread = 0;
  // A thread without a loop sends through the plain condition-variable waiter.
  std::thread plain([&] { from_plain_thread = SendMessage(hwnd, kWork, 7, 1); });
  plain.join();
  EXPECT_EQ(from_plain_thread, 71);
  // Both the loop-thread send and the plain-thread send ran the procedure on the owner.
  for (const Seen& s : journal.All()) EXPECT_EQ(s.thread, owner_thread);
  owner.Call([&] { DestroyWindow(hwnd); });
}

// The owner is busy in a task; meanwhile messages are posted to its window and a third thread sends one. Once free,
// the owner serves the send first although it was queued last.
TEST_F(WindowMessagesTest, SendsAreServedBeforePostedMessages) {
  LoopThread owner;
  LoopThread sender;
  Journal journal;
  HWND target = owner.Call([&] { return MakeWindow(L"Busy", L"", journal.Proc()); });
  Journal sender_journal;
  HWND sender_window = sender.Call([&] { return MakeWindow(L"Sender", L"", sender_journal.Proc()); });

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Blocks the owner's loop, so the posts and the send pile up behind this task.
  owner.Post([released] { released.wait(); });
  ASSERT_TRUE(PostMessage(target, kWork, 1, 0));
  ASSERT_TRUE(PostMessage(target, kWork, 2, 0));

  std::atomic<bool> sending{false};
  std::atomic<LRESULT> reply{-1};
  sender.Post([&] {
    sending = true;
    reply = SendMessage(target, kWork, 3, 0);
  });
  // Runs this loop until the sender's task has started, so its send is about to be queued.
  ASSERT_TRUE(RunUntil([&] { return sending.load(); }));
  // The sender answers this only from inside its own wait, so its send to `target` is queued by now.
  SendMessage(sender_window, kPing, 0, 0);
  release.set_value();

  ASSERT_TRUE(RunUntil([&] { return journal.All().size() == 3; }));
  // wParam 3 came from the send, and 1 and 2 from the posts.
  EXPECT_EQ(journal.WParamsOf(kWork), (std::vector<WPARAM>{3, 1, 2}));
  // The reply is 0 because the Journal procedure returns 0; it starts at -1 to tell it apart from
  // no reply.
  EXPECT_TRUE(RunUntil([&] { return reply.load() == 0; }));
  owner.Call([&] { DestroyWindow(target); });
  sender.Call([&] { DestroyWindow(sender_window); });
}

TEST_F(WindowMessagesTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  LoopThread a;
  LoopThread b;
  HWND wa = nullptr;
  HWND wb = nullptr;
  // Each window's handler for kWork sends kPing to the other window; kPing answers wParam + 1.
  auto proc_sending_to = [](HWND* other) {
    return [other](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      if (message == kPing) return static_cast<LRESULT>(wParam) + 1;
      if (message == kWork) return SendMessage(*other, kPing, wParam, 0) * 100;
      return 0;
    };
  };
  wa = a.Call([&] { return MakeWindow(L"A", L"", proc_sending_to(&wb)); });
  wb = b.Call([&] { return MakeWindow(L"B", L"", proc_sending_to(&wa)); });

  // Chain: this thread → B's kWork → A's kPing, while a plain thread starts the mirror chain at the same time.
  std::atomic<LRESULT> mirror{0};
  std::thread plain([&] { mirror = SendMessage(wa, kWork, 5, 0); });
  // B's kWork sends kPing 1 to A, which answers 2, and times 100 that is 200; the mirror chain
  // gives (5 + 1) * 100 = 600.
  EXPECT_EQ(SendMessage(wb, kWork, 1, 0), 200);
  plain.join();
  EXPECT_EQ(mirror.load(), 600);

  // Both loop threads send to each other at once, each from a task of its own.
  std::atomic<LRESULT> from_a{0}, from_b{0};
  // Each loop thread blocks in a send while the other's send must be served inside that wait.
  a.Post([&] { from_a = SendMessage(wb, kPing, 10, 0); });
  b.Post([&] { from_b = SendMessage(wa, kPing, 20, 0); });
  ASSERT_TRUE(RunUntil([&] { return from_a.load() == 11 && from_b.load() == 21; }));
  a.Call([&] { DestroyWindow(wa); });
  b.Call([&] { DestroyWindow(wb); });
}

TEST_F(WindowMessagesTest, GoneWindowGivesFalseAndZero) {
  Journal journal;
  HWND hwnd = MakeWindow(L"Short", L"", journal.Proc([](UINT, WPARAM, LPARAM) { return 5; }));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(DestroyWindow(hwnd));
  // The second destroy finds no window and fails.
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, kWork, 0, 0));
  EXPECT_FALSE(PostMessage(hwnd, kWork, MakeHeapText(L"freed by the kit"), 0));
  // The procedure would answer 5, so 0 shows it never ran.
  EXPECT_EQ(SendMessage(hwnd, kWork, 0, 0), 0);
  // A send from another thread to the gone handle also returns 0 instead of waiting.
  std::thread other([&] { EXPECT_EQ(SendMessage(hwnd, kWork, 0, 0), 0); });
  other.join();
  // Drains anything still queued, so a late delivery would show in the journal.
  ui_loop_.RunUntilIdle();
  ASSERT_EQ(journal.All().size(), 1u);
  EXPECT_EQ(journal.All()[0].message, static_cast<UINT>(WM_DESTROY));
  // A handle is never handed out again, so the stale one stays dead after new windows come.
  ScopedWindow newer(MakeWindow(L"Short", L"", journal.Proc()));
  EXPECT_NE(newer, hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowMessagesTest, DestroyDropsQueuedPostsAndAnswersWaitingSenders) {
  Journal journal;
  HWND hwnd = MakeWindow(L"Doomed", L"", journal.Proc());
  ASSERT_TRUE(PostMessage(hwnd, kWork, MakeHeapText(std::wstring(1000, L'x')), 0));  // freed at destroy (ASan)
  ASSERT_TRUE(PostMessage(hwnd, kWork, 1, 0));

  LoopThread sender;
  Journal sender_journal;
  HWND sender_window = sender.Call([&] { return MakeWindow(L"Sender", L"", sender_journal.Proc()); });
  std::promise<void> sending;
  std::atomic<LRESULT> reply{-1};
  // The send blocks the sender thread in its wait, which still serves sends to sender_window.
  sender.Post([&] {
    sending.set_value();
    reply = SendMessage(hwnd, kWork, 2, 0);
  });
  // Wait without running this thread's loop: the posts and the send must stay queued until the destroy.
  ASSERT_EQ(sending.get_future().wait_for(kBound), std::future_status::ready);
  std::thread pinger([&] { SendMessage(sender_window, kPing, 0, 0); });  // returns once the send is queued
  pinger.join();

  // Destroying here, on the owning thread, must drop both posts and answer the waiting sender 0.
  EXPECT_TRUE(DestroyWindow(hwnd));
  ASSERT_TRUE(RunUntil([&] { return reply.load() == 0; }));
  ui_loop_.RunUntilIdle();
  // Only WM_DESTROY ran: neither the queued posts nor the send reached the procedure.
  ASSERT_EQ(journal.All().size(), 1u);
  EXPECT_EQ(journal.All()[0].message, static_cast<UINT>(WM_DESTROY));
  sender.Call([&] { DestroyWindow(sender_window); });
}

TEST_F(WindowMessagesTest, ReceiverTakesThePostedTextOrTheKitFreesIt) {
  std::vector<std::wstring> kept;
  std::vector<bool> second_take_empty;
  ScopedWindow hwnd(MakeWindow(L"Texts", L"", [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != kWork) return 0;
    // An address one past the payload is not this message's text, so nothing is taken.
    EXPECT_FALSE(TakeHeapText(wParam + 1));  // only the exact payload of this message
    if (lParam == 1) {
      HeapText text = TakeHeapText(wParam);
      EXPECT_TRUE(text);
      if (text) kept.push_back(*text);
      // Taking twice gives null the second time; this is recorded only for the lParam 1 message.
      second_take_empty.push_back(TakeHeapText(wParam) == nullptr);
    } else {
      kept.push_back(*reinterpret_cast<const std::wstring*>(wParam));  // read only; the kit frees it afterwards
    }
    return 0;
  }));
  std::thread poster([&] {
    EXPECT_TRUE(PostMessage(hwnd, kWork, MakeHeapText(L"{\"softid\":\"17\",\"progress\":42}"), 1));
    // The lParam 0 text is only read, so the kit frees it after the procedure returns.
    EXPECT_TRUE(PostMessage(hwnd, kWork, MakeHeapText(L"澄川"), 0));
  });
  poster.join();
  ASSERT_TRUE(RunUntil([&] { return kept.size() == 2; }));
  EXPECT_EQ(kept, (std::vector<std::wstring>{L"{\"softid\":\"17\",\"progress\":42}", L"澄川"}));
  // Only the first message took its text, so exactly one second take was checked.
  EXPECT_EQ(second_take_empty, (std::vector<bool>{true}));
  EXPECT_FALSE(PostMessage(HWND_BROADCAST, kWork, MakeHeapText(L"nobody owns a broadcast text"), 0));
}

TEST_F(WindowMessagesTest, WindowOfAnEndedLoopIsGone) {
  Journal journal;
  HWND hwnd = nullptr;
  {
    LoopThread owner;
    hwnd = owner.Call([&] { return MakeWindow(L"Orphan", L"", journal.Proc()); });
    // Stopped while the window is open, and the LoopThread is destroyed before any check below.
    owner.Stop();
  }
  // Once its loop has ended, the window is gone for every query: sends give 0 and posts fail.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessage(hwnd, kWork, 0, 0), 0);
  EXPECT_FALSE(PostMessage(hwnd, kWork, MakeHeapText(L"x"), 0));
  EXPECT_EQ(FindWindow(L"Orphan", std::nullopt), nullptr);
}

TEST_F(WindowMessagesTest, NestedLoopInAHandlerKeepsServingSendsAndPosts) {
  std::vector<std::string> log;
  nbase::NestedLoop nested;
  std::atomic<LRESULT> reply{0};
  std::thread worker;
  HWND self = nullptr;
  ScopedWindow hwnd(MakeWindow(L"Modal", L"", [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    // wParam 0 opens the box, a nested loop that keeps serving until message 2 quits it.
    if (message == kWork && wParam == 0) {
      log.push_back("box open");
      // Another thread talks to this window while the box is up.
      worker = std::thread([&] {
        PostMessage(self, kWork, 1, 0);
        reply = SendMessage(self, kPing, 0, 0);
        PostMessage(self, kWork, 2, 0);
      });
      // Runs until nested.Quit from message 2; meanwhile the worker's post, send and second post
      // are all served.
      nested.Run();
      log.push_back("box closed");
    } else if (message == kWork) {
      log.push_back("message " + std::to_string(wParam));
      if (wParam == 2) nested.Quit();
    } else if (message == kPing) {
      log.push_back("send");
      return 9;
    }
    return 0;
  }));
  self = hwnd;
  PostMessage(hwnd, kWork, 0, 0);
  // Five entries: box open, then message 1 and the send in either order, then message 2, then box
  // closed.
  ASSERT_TRUE(RunUntil([&] { return log.size() == 5; }));
  // Joining earlier would block this thread, which must serve the worker's send.
  worker.join();
  EXPECT_EQ(reply.load(), 9);
  // The send may overtake the first post (sends go first), never the box itself.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.front(), "box open");
  EXPECT_EQ(log[3], "message 2");
  EXPECT_EQ(log.back(), "box closed");
}

TEST_F(WindowMessagesTest, TimersTickOnTheTestClockUntilKilled) {
  nbase::ScopedTestClock clock;
  Journal journal;
  ScopedWindow hwnd(MakeWindow(L"Timers", L"", journal.Proc()));
  auto advance = [&](int ms) {
    clock.Advance(std::chrono::milliseconds(ms));
    // RunUntilIdle delivers every tick that the advance made due, so the journal is complete on
    // return.
    ui_loop_.RunUntilIdle();
    return journal.WParamsOf(WM_TIMER);
  };
  // SetTimer returns the id it was given on success.
  ASSERT_EQ(SetTimer(hwnd, 1, 300), 1u);
  ASSERT_EQ(SetTimer(hwnd, 2, 300), 2u);
  EXPECT_TRUE(advance(299).empty());
  // Both timers were armed at t = 0 with 300 ms, so both tick at t = 300, in arming order.
  EXPECT_EQ(advance(1), (std::vector<WPARAM>{1, 2}));
  EXPECT_TRUE(KillTimer(hwnd, 2));
  EXPECT_FALSE(KillTimer(hwnd, 2));
  // At t = 600 only timer 1 ticks; timer 2 was killed.
  EXPECT_EQ(advance(300), (std::vector<WPARAM>{1, 2, 1}));
  ASSERT_EQ(SetTimer(hwnd, 1, 1000), 1u);  // re-arming replaces the 300 ms period
  // Re-armed at t = 600 with 1000 ms, timer 1 is next due at t = 1600: nothing comes at 900, and a
  // tick comes at 1600.
  EXPECT_EQ(advance(300).size(), 3u);
  EXPECT_EQ(advance(700).size(), 4u);
  EXPECT_EQ(SetTimer(hwnd, 0, 10), 0u);
  DestroyWindow(hwnd);
  // After the destroy no more ticks come, even 5 s later, and arming the gone window fails.
  EXPECT_EQ(advance(5000).size(), 4u);
  EXPECT_EQ(SetTimer(hwnd, 1, 10), 0u);
}

TEST_F(WindowMessagesTest, TimerOfAnotherThreadsWindowFiresOnThatThread) {
  LoopThread owner;
  Journal journal;
  HWND hwnd = owner.Call([&] { return MakeWindow(L"Far", L"", journal.Proc()); });
  std::thread::id owner_thread = owner.Call([] { return std::this_thread::get_id(); });
  // Armed from this thread, yet each tick must arrive on the owner's thread.
  ASSERT_EQ(SetTimer(hwnd, 7, 10), 7u);  // real time; armed from this thread
  ASSERT_TRUE(RunUntil([&] { return journal.WParamsOf(WM_TIMER).size() >= 2; }));
  KillTimer(hwnd, 7);
  for (const Seen& s : journal.All()) EXPECT_EQ(s.thread, owner_thread);
  owner.Call([&] { DestroyWindow(hwnd); });
}

TEST_F(WindowMessagesTest, RegisteredMessagesAreStablePerName) {
  UINT installed = RegisterWindowMessage(L"uninstall_{DEF086FB-AFC7-4481-B303-6304A630A31B}");
  EXPECT_GE(installed, 0xC000u);
  // The same letters in other case give the same number, because names are compared
  // case-insensitively.
  EXPECT_EQ(RegisterWindowMessage(L"UNINSTALL_{def086fb-afc7-4481-b303-6304a630a31b}"), installed);
  UINT other = RegisterWindowMessage(L"another name");
  EXPECT_GE(other, 0xC000u);
  EXPECT_NE(other, installed);
  EXPECT_EQ(RegisterWindowMessage(L""), 0u);
}

TEST_F(WindowMessagesTest, BroadcastReachesEveryTopLevelWindowOnEveryThread) {
  const UINT installed = RegisterWindowMessage(L"uninstall_{DEF086FB-AFC7-4481-B303-6304A630A31B}");
  LoopThread other;
  Journal main_window, popup, far_window, child;
  ScopedWindow main_w(MakeWindow(L"DovuVoziduz", L"澄川软件管家", main_window.Proc()));
  ScopedWindow popup_w(MakeWindow(L"SearchList", L"SearchList", popup.Proc()));
  // A child window shares the loop but is not top-level, so the broadcast must skip it.
  ScopedWindow child_w(MakeWindow(L"Child", L"", child.Proc(), /*top_level=*/false));
  // This window lives on another thread, so the broadcast must reach a second loop too.
  HWND far_hwnd = other.Call([&] { return MakeWindow(L"Hotword", L"Hotword", far_window.Proc()); });

  EXPECT_TRUE(PostMessage(HWND_BROADCAST, installed, 0, 1));
  ASSERT_TRUE(RunUntil([&] {
    return main_window.All().size() == 1 && popup.All().size() == 1 && far_window.All().size() == 1;
  }));
  for (Journal* j : {&main_window, &popup, &far_window}) {
    EXPECT_EQ(j->All()[0].message, installed);
    EXPECT_EQ(j->All()[0].lParam, 1);
  }
  // Drains this loop, so a broadcast wrongly sent to the child would have arrived by now.
  ui_loop_.RunUntilIdle();
  EXPECT_TRUE(child.All().empty());
  other.Call([&] { DestroyWindow(far_hwnd); });
}

TEST_F(WindowMessagesTest, FindWindowAndDirectoryEvents) {
  std::vector<std::pair<DirectoryEvent, std::wstring>> events;
  // The observer hears only of top-level windows, so the child below raises no event.
  int cookie = AddDirectoryObserver([&](DirectoryEvent e, const WindowInfo& w) {
    events.emplace_back(e, w.class_name + L"|" + w.caption);
  });
  Journal journal;
  ScopedWindow first(MakeWindow(L"Download", L"Download", journal.Proc()));
  ScopedWindow second(MakeWindow(L"Download", L"Download", journal.Proc()));
  ScopedWindow main_window(MakeWindow(L"DovuVoziduz", L"澄川软件管家", journal.Proc()));
  ScopedWindow child_of_main(MakeWindow(L"DovuVoziduz", L"", journal.Proc(), /*top_level=*/false));

  struct Case {
    std::optional<std::wstring_view> class_name;
    std::optional<std::wstring_view> caption;
    HWND expected;
  };
  const Case cases[] = {
      {L"DovuVoziduz", L"澄川软件管家", main_window},
      {L"dovuvoziduz", std::nullopt, main_window},  // case-insensitive; child windows are never found
      {std::nullopt, L"澄川软件管家", main_window},
      {L"DovuVoziduz", L"other", nullptr},
      {L"Download", L"download", second},  // the newest of two
      {L"Nothing", std::nullopt, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWindow(c.class_name, c.caption), c.expected);

  EXPECT_TRUE(SetWindowText(main_window, L"renamed"));
  EXPECT_EQ(GetWindowText(main_window), L"renamed");
  EXPECT_EQ(GetClassName(main_window), L"DovuVoziduz");
  // After the rename, the old caption no longer matches.
  EXPECT_EQ(FindWindow(L"DovuVoziduz", L"澄川软件管家"), nullptr);
  DestroyWindow(second);
  // With the newer window gone, the older Download window is found.
  EXPECT_EQ(FindWindow(L"Download", L"Download"), first);

  std::vector<WindowInfo> listed = EnumTopLevelWindows();
  // second is destroyed and the child is not top-level, leaving first and main_window, oldest
  // first.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].hwnd, first);
  EXPECT_EQ(listed[1].caption, L"renamed");
  EXPECT_EQ(listed[1].thread_id, UI_THREAD_ID);

  // Removed before first is destroyed, so only the destruction of second shows in the events.
  RemoveDirectoryObserver(cookie);
  DestroyWindow(first);
  using E = DirectoryEvent;
  // There is no kCreated for the child, and the remaining windows' later destruction is not
  // observed.
  EXPECT_EQ(events, (std::vector<std::pair<E, std::wstring>>{{E::kCreated, L"Download|Download"},
                                                              {E::kCreated, L"Download|Download"},
                                                              {E::kCreated, L"DovuVoziduz|澄川软件管家"},
                                                              {E::kCaptionChanged, L"DovuVoziduz|renamed"},
                                                              {E::kDestroyed, L"Download|Download"}}));
}

TEST_F(WindowMessagesTest, PumpingWaitServesSendsAndHonoursItsBound) {
  Journal journal;
  ScopedWindow hwnd(MakeWindow(L"Main", L"", journal.Proc([](UINT, WPARAM, LPARAM) { return 1; })));
  // A worker that reports each entry with a send and then finishes: the UI thread waits for it without a deadlock.
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    // Each send is served by this thread inside WaitWithMessagePump; the procedure answers 1.
    for (WPARAM i = 0; i < 5; ++i) EXPECT_EQ(SendMessage(hwnd, kWork, i, 0), 1);
    finished = true;
  });
  EXPECT_TRUE(WaitWithMessagePump([&] { return finished.load(); }, kBound));
  worker.join();
  EXPECT_EQ(journal.WParamsOf(kWork), (std::vector<WPARAM>{0, 1, 2, 3, 4}));

  PostMessage(hwnd, kPing, 0, 0);  // posted work waits: only sends are served
  // A check that never passes ends at the 20 ms bound with false, leaving the post queued.
  EXPECT_FALSE(WaitWithMessagePump([] { return false; }, 20ms));
  EXPECT_TRUE(journal.WParamsOf(kPing).empty());
}

// The check of a pumping wait may talk to the kit about the waiting thread's own windows. Each case waits on a loop
// thread of its own, watched for a bounded time: a wait that deadlocks is reported and its thread left behind.
TEST_F(WindowMessagesTest, PumpingWaitCheckMayCallTheKit) {
  struct Case {
    const char* name;
    std::function<bool(HWND)> touch;
  };
  const Case cases[] = {
      {"IsWindow", [](HWND self) { return IsWindow(self); }},
      {"GetWindowText", [](HWND self) { return GetWindowText(self) == L"Waiting"; }},
      {"PostMessage", [](HWND self) { return PostMessage(self, kWork, 0, 0); }},
      {"PostMessage with a text", [](HWND self) { return PostMessage(self, kWork, MakeHeapText(L"进度"), 0); }},
      {"SendMessage", [](HWND self) { return SendMessage(self, kPing, 0, 0) == 1; }},
      {"PostTask", [](HWND) { return nbase::MessageLoop::Current()->PostTask([] {}); }},
  };
  for (const Case& c : cases) {
    auto owner = std::make_unique<LoopThread>();
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> finished = outcome->get_future();
    // Everything runs on the owner thread: the window belongs to it, and the wait is pumped there.
    owner->Post([outcome, touch = c.touch] {
      HWND self = MakeWindow(L"Waiting", L"Waiting", [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
      int calls = 0;
      bool touched = true;
      bool done = WaitWithMessagePump(
          [&] {
            // touch runs on every check, and touched stays true only if all three calls succeed.
            touched = touch(self) && touched;
            return ++calls == 3;
          },
          kBound);
      DestroyWindow(self);
      outcome->set_value(done && touched);
    });
    // A case whose wait never finishes is reported rather than hanging the suite.
    if (finished.wait_for(kBound) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the wait deadlocked in its check";
      (void)owner.release();  // stuck for good: neither stopped nor joined
      continue;
    }
    EXPECT_TRUE(finished.get()) << c.name;
  }
}

// A thread's loop ends with windows still open, either after running or without ever running: each window gets
// WM_DESTROY on its own thread (still reachable while it handles it), leaves the directory, and frees its procedure
// and the loop it held.
TEST_F(WindowMessagesTest, WindowsStillOpenWhenTheirLoopEndsAreDestroyed) {
  enum class End { kRunThenQuit, kNeverRun };
  // Both ways of ending a loop are checked: stopped after running tasks, and destroyed without
  // ever running.
  for (End end : {End::kRunThenQuit, End::kNeverRun}) {
    SCOPED_TRACE(end == End::kRunThenQuit ? "loop ran" : "loop never ran");
    std::vector<std::pair<DirectoryEvent, std::wstring>> events;
    int cookie = AddDirectoryObserver([&](DirectoryEvent e, const WindowInfo& w) {
      if (w.class_name == L"Left") events.emplace_back(e, w.caption);
    });
    std::mutex lock;
    std::vector<std::wstring> destroyed;  // caption read inside WM_DESTROY, or "?" when the window was unreachable
    std::vector<std::thread::id> destroyed_on;
    std::weak_ptr<int> proc_state;  // held only by the procedures
    std::weak_ptr<nbase::internal::LoopCore> core;
    std::thread::id owner_thread;
    HWND top = nullptr;
    HWND child = nullptr;
    auto open_windows = [&] {
      owner_thread = std::this_thread::get_id();
      core = nbase::MessageLoop::Current()->core();
      // held is captured only by the procedures, so proc_state expiring proves the directory
      // released them.
      auto held = std::make_shared<int>(0);
      proc_state = held;
      auto proc_of = [&, held](HWND* self) {
        return [&, self, held](UINT message, WPARAM, LPARAM) -> LRESULT {
          if (message != WM_DESTROY) return 0;
          std::lock_guard guard(lock);
          // IsWindow still succeeds inside WM_DESTROY, so the caption is recorded rather than the
          // placeholder.
          destroyed.push_back(IsWindow(*self) ? GetWindowText(*self) : L"?");
          destroyed_on.push_back(std::this_thread::get_id());
          return 0;
        };
      };
      top = MakeWindow(L"Left", L"top", proc_of(&top));
      child = MakeWindow(L"Left", L"child", proc_of(&child), /*top_level=*/false);
    };
    if (end == End::kRunThenQuit) {
      LoopThread owner;
      owner.Call(open_windows);
      ASSERT_EQ(FindWindow(L"Left", L"top"), top);
      // Stopping the loop runs its end hook on the owner thread, which destroys both windows.
      owner.Stop();
    } else {
      std::thread owner([&] {
        // kOwn gives this thread its own loop, which ends when the lambda returns, without Run.
        nbase::MessageLoop loop(nbase::LoopContext::kOwn);
        open_windows();
      });
      // join returns once the loop has been destroyed, and its windows with it.
      owner.join();
    }
    RemoveDirectoryObserver(cookie);
    EXPECT_EQ(destroyed, (std::vector<std::wstring>{L"child", L"top"}));  // newest first
    EXPECT_EQ(destroyed_on, (std::vector<std::thread::id>{owner_thread, owner_thread}));
    using E = DirectoryEvent;
    // The child is not top-level, so only top's creation and destruction are observed.
    EXPECT_EQ(events, (std::vector<std::pair<E, std::wstring>>{{E::kCreated, L"top"}, {E::kDestroyed, L"top"}}));
    EXPECT_EQ(FindWindow(L"Left", std::nullopt), nullptr);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_TRUE(proc_state.expired()) << "the procedures are still held";
    EXPECT_TRUE(core.expired()) << "the ended loop is still held";
  }
}

TEST_F(WindowMessagesTest, StoppingAThreadBlockedInASendToTheStopper) {
  Journal journal;
  ScopedWindow hwnd(MakeWindow(L"Main", L"", journal.Proc([](UINT, WPARAM, LPARAM) { return 3; })));
  auto worker = std::make_unique<LoopThread>();
  std::atomic<LRESULT> reply{0};
  std::promise<void> sending;
  // The worker blocks in a send to this thread's window.
  worker->Post([&] {
    sending.set_value();
    reply = SendMessage(hwnd, kWork, 0, 0);
  });
  ASSERT_EQ(sending.get_future().wait_for(kBound), std::future_status::ready);
  worker->Stop();  // joins while serving the worker's send
  // A reply of 3 shows the send was served, not dropped, while Stop waited.
  EXPECT_EQ(reply.load(), 3);
}

}  // namespace
}  // namespace kit
