/*
 * Implements the window calls on top of the directory: each public function resolves the handle
 * with Find and then acts on the shared entry. Posts become tasks on the owner's loop that look
 * the window up again when they run, so a window destroyed in between swallows them. A send runs
 * the procedure directly on the owning thread. From any other thread it queues an urgent task
 * there, and the caller waits, serving its own sends if it has a loop. Destruction goes
 * BeginDestroy, WM_DESTROY, Remove, then a purge of the loop's queued work for that handle, and
 * the loop's end hook destroys whatever is left.
 */
#include "kit/messages/window_messages.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/messages/window_directory.h"
#include "kit/nbase/thread_manager.h"
#include "platform/text/text.h"

namespace kit {
namespace {

using internal::WindowDirectory;
using internal::WindowEntry;
using nbase::internal::LoopCore;

// An absent filter matches any value; a present one is compared ignoring case.
bool Matches(std::optional<std::wstring_view> wanted, const std::wstring& actual) {
  return !wanted || platform::text::EqualsNoCase(*wanted, actual);
}

// A sender on a thread without a loop has nothing to serve while it waits.
class PlainWaiter : public nbase::internal::ReplyWaiter {
 public:
  // Running set under the same mutex the waiter's predicate is checked under means the wake cannot
  // slip in between that check and the sleep.
  void SetAndWake(const std::function<void()>& set) override {
    std::lock_guard guard(lock_);
    set();
    cv_.notify_all();
  }
  void Wait(const std::function<bool()>& done) {
    std::unique_lock guard(lock_);
    cv_.wait(guard, done);
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
};

struct SendRecord {
  std::atomic<bool> done{false};  // set under the waiter's lock, read by a wait check that runs without it
  LRESULT result = 0;             // written before `done`
};

void Complete(nbase::internal::ReplyWaiter& waiter, SendRecord& record, LRESULT result) {
  waiter.SetAndWake([&] {
    record.result = result;
    record.done.store(true);
  });
}

LRESULT SendAcrossThreads(const std::shared_ptr<WindowEntry>& target, UINT message, WPARAM wParam, LPARAM lParam) {
  auto record = std::make_shared<SendRecord>();
  std::shared_ptr<LoopCore> own_loop = LoopCore::CurrentShared();
  // A caller with a loop waits through that loop so it keeps serving sends to its own windows;
  // only a loopless thread blocks on a condition variable.
  std::shared_ptr<PlainWaiter> plain = own_loop ? nullptr : std::make_shared<PlainWaiter>();
  std::shared_ptr<nbase::internal::ReplyWaiter> waiter =
      own_loop ? std::shared_ptr<nbase::internal::ReplyWaiter>(own_loop) : plain;
  HWND hwnd = target->hwnd;
  auto run = [record, waiter, hwnd, message, wParam, lParam] {
    // Looked up again when served: a window destroyed while the send was queued answers 0 without
    // running its procedure.
    std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
    LRESULT result = entry ? internal::CallWindowProc(*entry, message, wParam, lParam) : 0;
    Complete(*waiter, *record, result);
  };
  // drop answers 0 for a send discarded without running, so the caller's wait still ends.
  auto drop = [record, waiter] { Complete(*waiter, *record, 0); };
  target->loop->PostUrgent(std::move(run), std::move(drop), hwnd);
  auto done = [&record] { return record->done.load(); };
  if (own_loop) {
    // No deadline: the caller waits until run or drop completes, and the interval is how often
    // done is rechecked without a wake.
    own_loop->WaitServingUrgent(done, std::nullopt, std::chrono::milliseconds(1000));
  } else {
    plain->Wait(done);
  }
  return record->result;
}

bool PostToEntry(const WindowEntry& entry, UINT message, WPARAM wParam, LPARAM lParam, HeapText payload) {
  HWND hwnd = entry.hwnd;
  // Moved into the task, the payload is freed with it if the window is gone at delivery; otherwise
  // CallWindowProc decides whether it is freed.
  auto deliver = [hwnd, message, wParam, lParam, payload = std::move(payload)]() mutable {
    if (std::shared_ptr<WindowEntry> target = WindowDirectory::Get().Find(hwnd)) {
      internal::CallWindowProc(*target, message, wParam, lParam, std::move(payload));
    }
  };
  // std::function needs a copyable callable; the payload stays single-owner behind a shared holder.
  auto holder = std::make_shared<decltype(deliver)>(std::move(deliver));
  return entry.loop->PostTask([holder] { (*holder)(); }, hwnd);
}

// Runs on the owning thread; the window is reachable until its WM_DESTROY has returned.
bool DestroyEntry(const std::shared_ptr<WindowEntry>& entry) {
  WindowDirectory& directory = WindowDirectory::Get();
  HWND hwnd = entry->hwnd;
  // Refuses a window already being destroyed, so each procedure gets WM_DESTROY once.
  if (!directory.BeginDestroy(hwnd)) return false;
  internal::CallWindowProc(*entry, WM_DESTROY, 0, 0);
  // Described before removal, so the kDestroyed event carries the final caption.
  WindowInfo info = directory.Describe(*entry);
  directory.Remove(hwnd);
  // Queued posts are freed with their payloads, waiting senders are answered 0, pending timer ticks go.
  entry->loop->Purge(hwnd);
  if (entry->top_level) directory.Notify(DirectoryEvent::kDestroyed, info);
  return true;
}

// A window must not outlive its thread's loop: nothing could destroy it afterwards, and it would keep the loop, its
// procedure and what that holds alive for good.
void DestroyWindowsOf(LoopCore* loop) {
  // OwnedBy lists newest first, so children made after their parent are destroyed before it.
  for (const auto& entry : WindowDirectory::Get().OwnedBy(loop)) DestroyEntry(entry);
}

}  // namespace

HWND CreateWindowHandle(WindowSpec spec) {
  std::shared_ptr<LoopCore> loop = LoopCore::CurrentShared();
  if (!loop || loop->IsStopped() || !spec.proc) return nullptr;
  WindowDirectory& directory = WindowDirectory::Get();
  LoopCore* raw_loop = loop.get();
  // The hook destroys this loop's remaining windows when the loop ends, so no entry is left
  // holding an ended loop.
  raw_loop->AddEndHook(&directory, [raw_loop] { DestroyWindowsOf(raw_loop); });
  bool top_level = spec.top_level;
  HWND hwnd = directory.Add(std::move(spec), std::move(loop), nbase::ThreadManager::CurrentThreadId());
  if (top_level) {
    if (auto entry = directory.Find(hwnd)) directory.Notify(DirectoryEvent::kCreated, directory.Describe(*entry));
  }
  return hwnd;
}

bool DestroyWindow(HWND hwnd) {
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  // Destroying from another thread fails rather than running WM_DESTROY off the owning thread.
  return entry && entry->owner == std::this_thread::get_id() && DestroyEntry(entry);
}

bool IsWindow(HWND hwnd) { return WindowDirectory::Get().Find(hwnd) != nullptr; }

bool IsWindowOnCurrentThread(HWND hwnd) {
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  return entry && entry->owner == std::this_thread::get_id();
}

int GetWindowThreadId(HWND hwnd) {
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  return entry ? entry->thread_id : -1;
}

bool SetWindowText(HWND hwnd, std::wstring_view caption) {
  WindowDirectory& directory = WindowDirectory::Get();
  std::shared_ptr<WindowEntry> entry = directory.Find(hwnd);
  if (!entry || !directory.SetCaption(hwnd, caption)) return false;
  if (entry->top_level) directory.Notify(DirectoryEvent::kCaptionChanged, directory.Describe(*entry));
  // As on Windows, the window hears of its new text (lParam the text), so what shows it can follow.
  const std::wstring text(caption);
  // text outlives the send, which returns only after the procedure has run, even across threads,
  // so lParam stays valid throughout.
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

std::wstring GetWindowText(HWND hwnd) {
  WindowDirectory& directory = WindowDirectory::Get();
  std::shared_ptr<WindowEntry> entry = directory.Find(hwnd);
  return entry ? directory.Describe(*entry).caption : std::wstring();
}

std::wstring GetClassName(HWND hwnd) {
  WindowDirectory& directory = WindowDirectory::Get();
  std::shared_ptr<WindowEntry> entry = directory.Find(hwnd);
  return entry ? directory.Describe(*entry).class_name : std::wstring();
}

HWND FindWindow(std::optional<std::wstring_view> class_name, std::optional<std::wstring_view> caption) {
  std::vector<WindowInfo> windows = EnumTopLevelWindows();
  // Enumeration is oldest first, so walking backwards returns the newest match, for example the
  // second of two equal windows.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (Matches(class_name, it->class_name) && Matches(caption, it->caption)) return it->hwnd;
  }
  return nullptr;
}

std::vector<WindowInfo> EnumTopLevelWindows() {
  WindowDirectory& directory = WindowDirectory::Get();
  std::vector<WindowInfo> result;
  for (const auto& entry : directory.TopLevel()) result.push_back(directory.Describe(*entry));
  return result;
}

int AddDirectoryObserver(DirectoryObserver observer) {
  return WindowDirectory::Get().AddObserver(std::move(observer));
}

void RemoveDirectoryObserver(int cookie) { WindowDirectory::Get().RemoveObserver(cookie); }

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Failures of single posts are ignored, so a broadcast reports true even when some window has
    // gone meanwhile.
    for (const auto& entry : WindowDirectory::Get().TopLevel()) PostToEntry(*entry, message, wParam, lParam, nullptr);
    return true;
  }
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  return entry && PostToEntry(*entry, message, wParam, lParam, nullptr);
}

bool PostMessage(HWND hwnd, UINT message, HeapText text, LPARAM lParam) {
  // On each early return, the unique_ptr frees the text.
  if (!text || hwnd == HWND_BROADCAST) return false;
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  if (!entry) return false;
  // Read before the move, because the moved-from text no longer holds the pointer.
  auto wParam = reinterpret_cast<WPARAM>(text.get());
  return PostToEntry(*entry, message, wParam, lParam, std::move(text));
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowEntry> entry = WindowDirectory::Get().Find(hwnd);
  if (!entry) return 0;
  // On the owning thread, the procedure runs nested in the caller, ahead of anything queued.
  if (entry->owner == std::this_thread::get_id()) return internal::CallWindowProc(*entry, message, wParam, lParam);
  return SendAcrossThreads(entry, message, wParam, lParam);
}

bool WaitWithMessagePump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A UI thread waiting here stalls its window: what it waits for is looked at often.
  constexpr auto kPoll = std::chrono::milliseconds(1);
  // A loop thread serves sends until done or the deadline; a loopless thread can only poll done
  // every millisecond.
  if (LoopCore* loop = LoopCore::Current()) return loop->WaitServingUrgent(done, deadline, kPoll);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kit
