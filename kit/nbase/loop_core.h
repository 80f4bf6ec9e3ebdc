#pragma once
// Inside of a MessageLoop, shared with the window-message code of the kit (not for code above the kit). Holds the
// queues every thread may post into; the owning thread runs them from a GLib source on its context.
//
// Three queues: urgent items (sent messages: served first, also while the owner blocks in a send or a pumping wait),
// posted items (tasks and posted messages, FIFO) and delayed items (moved to the posted tail when due, in due order).
// Items may carry a tag (a window handle): Purge(tag) drops that window's queued work. A dropped urgent item runs its
// drop action (a waiting sender gets 0); a dropped task is only destroyed (its captured payload is freed).
//
// The GLib source shares the UI thread's context with GTK, so it keeps two rules. Only the owning thread dispatches
// it: another thread iterating the same context finds it never ready. And it takes turns: one dispatch runs at most
// a small budget of items; when work is left, the source stands aside for one iteration so that the lower-priority
// sources that are ready (GDK's flush and redraw, idle handlers) run before the next batch.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kit/nbase/callback.h"
#include "kit/nbase/clock.h"

namespace nbase::internal {

// Something a sender can be woken through once its reply is set.
class ReplyWaiter {
 public:
  virtual ~ReplyWaiter() = default;
  // Runs `set` under the waiter's lock, then wakes it.
  virtual void SetAndWake(const std::function<void()>& set) = 0;
};

class LoopCore : public ReplyWaiter {
 public:
  explicit LoopCore(bool process_default_context);
  ~LoopCore() override;
  LoopCore(const LoopCore&) = delete;
  LoopCore& operator=(const LoopCore&) = delete;

  static LoopCore* Current();
  static std::shared_ptr<LoopCore> CurrentShared();
  static void WakeAll();  // the test clock moved

  // Any thread. False (work destroyed or dropped) once the loop has stopped.
  bool PostTask(StdClosure task, const void* tag = nullptr);
  bool PostDelayedTask(StdClosure task, Clock::TimePoint due, const void* tag = nullptr);
  bool PostUrgent(StdClosure run, StdClosure drop, const void* tag);
  void Purge(const void* tag);
  void SetAndWake(const std::function<void()>& set) override;
  void Wake();
  bool IsStopped() const;
  bool HasReadyWork();  // anything to run now
  bool IsOwningThread() const { return std::this_thread::get_id() == owner_.load(); }

  // Owning thread only.
  void BindToCurrentThread(const std::shared_ptr<LoopCore>& self);
  void UnbindFromCurrentThread();
  void Stop();  // refuses new work and drops what is queued
  // Hooks that run once when the loop ends, before it refuses work; adding one under a key already present does
  // nothing. Hooks added while they run (a window created from a WM_DESTROY) run too.
  void AddEndHook(const void* key, StdClosure hook);
  void RunEndHooks();
  // Serves urgent items until `done` holds or the deadline (real time) passes. `done` runs without the loop's lock
  // (it may post, send or ask about windows); it is checked after each served item, after each wake and at least
  // every `poll`.
  bool WaitServingUrgent(const std::function<bool()>& done, std::optional<std::chrono::steady_clock::time_point> deadline,
                         std::chrono::milliseconds poll);
  // GLib source hooks; each does nothing on any thread but the owner.
  bool Prepare(int* timeout_ms);
  bool Check();
  void Dispatch();

  void* context() const { return context_; }  // GMainContext*
  void RequestQuit();
  bool IsQuitRequested() const;

 private:
  struct Item {
    StdClosure run;
    StdClosure drop;
    const void* tag = nullptr;
  };
  struct DelayedKey {
    Clock::TimePoint due;
    std::uint64_t sequence;
    bool operator<(const DelayedKey& other) const {
      return due != other.due ? due < other.due : sequence < other.sequence;
    }
  };

  bool ReadyLocked(Clock::TimePoint now) const;
  bool DispatchBatch();  // true when work is left
  void PromoteDueLocked(Clock::TimePoint now);
  std::optional<Item> PopNextLocked();
  static void DropAll(std::deque<Item>& urgent, std::deque<Item>& posted, std::map<DelayedKey, Item>& delayed);

  mutable std::mutex lock_;
  std::condition_variable wake_cv_;
  std::deque<Item> urgent_;
  std::deque<Item> posted_;
  std::map<DelayedKey, Item> delayed_;
  std::uint64_t next_sequence_ = 0;
  std::uint64_t wakes_ = 0;  // counts notifications, so a waiter that checked outside the lock misses none
  bool stopped_ = false;
  bool quit_requested_ = false;
  std::vector<std::pair<const void*, StdClosure>> end_hooks_;

  bool standing_aside_ = false;  // owning thread only
  std::atomic<std::thread::id> owner_;
  void* context_ = nullptr;  // GMainContext*
  void* source_ = nullptr;   // GSource*
  bool own_context_ = false;
};

}  // namespace nbase::internal
