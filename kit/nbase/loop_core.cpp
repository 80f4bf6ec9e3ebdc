/*
 * This is the per-thread work queue behind a message loop, hooked into a GLib main context as a
 * custom GSource. Any thread may post urgent items, plain tasks or delayed tasks under lock_, but
 * only the owning thread's prepare, check and dispatch run them, urgent first, in batches bounded
 * by count and time. Delayed tasks sit in a map ordered by due time and sequence and move to the
 * posted queue once due. Stop and Purge take items out under the lock and destroy them outside it,
 * running the drop callbacks of urgent items. wakes_ and wake_cv_ let WaitServingUrgent block
 * outside GLib and still serve urgent items.
 */
#include "kit/nbase/loop_core.h"

#include <glib.h>

#include <algorithm>
#include <set>
#include <utility>

namespace nbase::internal {
namespace {

// Set by BindToCurrentThread and cleared by UnbindFromCurrentThread; the weak copy lets
// CurrentShared hand out an owning pointer only while the core still exists.
thread_local LoopCore* t_current = nullptr;
thread_local std::weak_ptr<LoopCore> t_current_shared;

// Every live core, so that moving the test clock can wake them all.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::set<LoopCore*>& Registry() {
  static std::set<LoopCore*> cores;
  return cores;
}

// GLib allocates sizeof(CoreSource) and passes the GSource pointer back, so base must stay the
// first member for the cast in CoreOf to hold.
struct CoreSource {
  GSource base;
  LoopCore* core;
};

// Sent and posted messages keep the priority of GDK's input events, so input and messages keep their mutual order;
// the batch budget, not the priority, is what lets redraws and idle handlers in while messages stream.
constexpr int kSourcePriority = G_PRIORITY_DEFAULT;
// A dispatch runs at most 64 items or for about 8 ms, whichever ends first; leftover work makes
// the source stand aside for one iteration.
constexpr int kBatchItems = 64;
constexpr auto kBatchTime = std::chrono::milliseconds(8);  // half a frame at 60 Hz

LoopCore& CoreOf(GSource* source) { return *reinterpret_cast<CoreSource*>(source)->core; }

gboolean SourcePrepare(GSource* source, gint* timeout) {
  // Stays -1 when Prepare returns early on a foreign thread, so GLib waits for this source without
  // a timeout.
  int ms = -1;
  bool ready = CoreOf(source).Prepare(&ms);
  *timeout = ms;
  return ready;
}

gboolean SourceCheck(GSource* source) { return CoreOf(source).Check(); }

gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  CoreOf(source).Dispatch();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_core_source_funcs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

// Rounds up so the loop never wakes before the task is due: 2.3 ms left gives 3. A past due time
// gives 0, and the result is capped at one hour to fit an int.
int MillisecondsUntil(Clock::TimePoint due, Clock::TimePoint now) {
  if (due <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::min<long long>(ms, 1000LL * 60 * 60));
}

}  // namespace

LoopCore::LoopCore(bool process_default_context) : owner_(std::this_thread::get_id()) {
  own_context_ = !process_default_context;
  // The shared process default context is only referenced; an own context is created here and
  // pushed as thread default on binding.
  GMainContext* context = own_context_ ? g_main_context_new() : g_main_context_ref(g_main_context_default());
  context_ = context;
  GSource* source = g_source_new(&g_core_source_funcs, sizeof(CoreSource));
  reinterpret_cast<CoreSource*>(source)->core = this;
  // Nested loops (a modal message box) run inside a dispatch of this very source and must keep serving it.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_priority(source, kSourcePriority);
  g_source_set_name(source, "nbase message loop");
  g_source_attach(source, context);
  source_ = source;
  std::lock_guard guard(RegistryLock());
  Registry().insert(this);
}

// Leaving the registry first means a concurrent WakeAll no longer reaches this core while it is
// torn down; Stop then drops pending work before the source and context references are released.
LoopCore::~LoopCore() {
  {
    std::lock_guard guard(RegistryLock());
    Registry().erase(this);
  }
  Stop();
  auto* source = static_cast<GSource*>(source_);
  g_source_destroy(source);
  g_source_unref(source);
  g_main_context_unref(static_cast<GMainContext*>(context_));
}

LoopCore* LoopCore::Current() { return t_current; }

std::shared_ptr<LoopCore> LoopCore::CurrentShared() { return t_current_shared.lock(); }

void LoopCore::WakeAll() {
  std::lock_guard guard(RegistryLock());
  for (LoopCore* core : Registry()) core->Wake();
}

void LoopCore::BindToCurrentThread(const std::shared_ptr<LoopCore>& self) {
  owner_.store(std::this_thread::get_id());
  t_current = this;
  t_current_shared = self;
  if (own_context_) g_main_context_push_thread_default(static_cast<GMainContext*>(context_));
}

void LoopCore::UnbindFromCurrentThread() {
  if (own_context_) g_main_context_pop_thread_default(static_cast<GMainContext*>(context_));
  // Clears the thread-locals only when they still name this core, so unbinding a core that is not
  // current leaves the current one in place.
  if (t_current == this) {
    t_current = nullptr;
    t_current_shared.reset();
  }
}

bool LoopCore::PostTask(StdClosure task, const void* tag) {
  {
    std::lock_guard guard(lock_);
    if (stopped_) return false;
    posted_.push_back(Item{std::move(task), nullptr, tag});
  }
  Wake();
  return true;
}

bool LoopCore::PostDelayedTask(StdClosure task, Clock::TimePoint due, const void* tag) {
  {
    std::lock_guard guard(lock_);
    if (stopped_) return false;
    // The sequence number breaks ties: two tasks due at the same instant run in posting order.
    delayed_.emplace(DelayedKey{due, next_sequence_++}, Item{std::move(task), nullptr, tag});
  }
  Wake();
  return true;
}

bool LoopCore::PostUrgent(StdClosure run, StdClosure drop, const void* tag) {
  bool accepted = false;
  {
    std::lock_guard guard(lock_);
    if (!stopped_) {
      urgent_.push_back(Item{std::move(run), std::move(drop), tag});
      // Counting the wake under the same lock as the push lets a thread in WaitServingUrgent
      // notice the item without going through GLib.
      ++wakes_;
      wake_cv_.notify_all();
      accepted = true;
    }
  }
  if (!accepted) {
    // A refused urgent item still gets its drop callback, run without the lock held.
    if (drop) drop();
    return false;
  }
  Wake();
  return true;
}

void LoopCore::Purge(const void* tag) {
  std::deque<Item> urgent, posted;
  std::map<DelayedKey, Item> delayed;
  {
    std::lock_guard guard(lock_);
    // stable_partition moves the items carrying the tag to the tail and keeps the order of the
    // rest; the tail is then moved out and erased.
    auto take = [tag](std::deque<Item>& from, std::deque<Item>& to) {
      auto keep = std::stable_partition(from.begin(), from.end(), [tag](const Item& item) { return item.tag != tag; });
      std::move(keep, from.end(), std::back_inserter(to));
      from.erase(keep, from.end());
    };
    take(urgent_, urgent);
    take(posted_, posted);
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->second.tag == tag) {
        // extract and insert move the map node without copying the item, and the post-increment
        // keeps the iterator valid.
        delayed.insert(delayed_.extract(it++));
      } else {
        ++it;
      }
    }
  }
  // Drop callbacks and closure destructors run after the lock is released, so they may post to
  // this core again.
  DropAll(urgent, posted, delayed);
}

// Runs set under lock_ and counts a wake for WaitServingUrgent, but does not wake the GLib
// context.
void LoopCore::SetAndWake(const std::function<void()>& set) {
  std::lock_guard guard(lock_);
  set();
  ++wakes_;
  wake_cv_.notify_all();
}

void LoopCore::Wake() {
  {
    std::lock_guard guard(lock_);
    ++wakes_;
    wake_cv_.notify_all();
  }
  // Wakes the GLib context outside lock_ so that a sleeping poll runs Prepare again.
  g_main_context_wakeup(static_cast<GMainContext*>(context_));
}

bool LoopCore::IsStopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

void LoopCore::Stop() {
  std::deque<Item> urgent, posted;
  std::map<DelayedKey, Item> delayed;
  {
    std::lock_guard guard(lock_);
    // From here on PostTask and PostDelayedTask return false, and PostUrgent drops its item.
    stopped_ = true;
    urgent.swap(urgent_);
    posted.swap(posted_);
    delayed.swap(delayed_);
  }
  DropAll(urgent, posted, delayed);
}

// Only urgent items have their drop callbacks run here; posted and delayed tasks are destroyed
// without running.
void LoopCore::DropAll(std::deque<Item>& urgent, std::deque<Item>& posted, std::map<DelayedKey, Item>& delayed) {
  for (Item& item : urgent) {
    if (item.drop) item.drop();
  }
  urgent.clear();
  posted.clear();
  delayed.clear();
}

void LoopCore::RequestQuit() {
  {
    std::lock_guard guard(lock_);
    quit_requested_ = true;
  }
  Wake();
}

bool LoopCore::IsQuitRequested() const {
  std::lock_guard guard(lock_);
  return quit_requested_;
}

void LoopCore::AddEndHook(const void* key, StdClosure hook) {
  std::lock_guard guard(lock_);
  // A key that is already pending is ignored, so each key's hook is queued once per round.
  for (const auto& [present, unused] : end_hooks_) {
    if (present == key) return;
  }
  end_hooks_.emplace_back(key, std::move(hook));
}

void LoopCore::RunEndHooks() {
  // Repeats because a hook may add further hooks; it ends only when a swap finds none.
  while (true) {
    std::vector<std::pair<const void*, StdClosure>> hooks;
    {
      std::lock_guard guard(lock_);
      hooks.swap(end_hooks_);
    }
    if (hooks.empty()) return;
    for (auto& [key, hook] : hooks) hook();
  }
}

// Runs urgent items on the calling thread until done turns true, then returns true; it returns
// false once the deadline passes. done is checked without lock_, and the wait rechecks at least
// every poll interval.
bool LoopCore::WaitServingUrgent(const std::function<bool()>& done,
                                 std::optional<std::chrono::steady_clock::time_point> deadline,
                                 std::chrono::milliseconds poll) {
  std::unique_lock guard(lock_);
  while (true) {
    if (!urgent_.empty()) {
      Item item = std::move(urgent_.front());
      urgent_.pop_front();
      guard.unlock();
      item.run();
      // Destroys the closure before relocking, so its destructor may post.
      item = Item{};
      guard.lock();
      continue;
    }
    const std::uint64_t wakes_seen = wakes_;
    guard.unlock();
    const bool finished = done();
    guard.lock();
    if (finished) return true;
    // Example: with a 5 ms poll and a deadline 2 ms away, the wait lasts only 2 ms, and the next
    // round returns false if done is still false.
    auto wake_at = std::chrono::steady_clock::now() + poll;
    if (deadline) {
      if (std::chrono::steady_clock::now() >= *deadline) return false;
      wake_at = std::min(wake_at, *deadline);
    }
    // A wake between the check and this wait counts: what `done` looks at may have changed meanwhile.
    wake_cv_.wait_until(guard, wake_at, [&] { return wakes_ != wakes_seen || !urgent_.empty(); });
  }
}

bool LoopCore::ReadyLocked(Clock::TimePoint now) const {
  // Delayed work counts only once its earliest due time has passed; the map is ordered, so begin()
  // is the earliest.
  return !urgent_.empty() || !posted_.empty() || (!delayed_.empty() && delayed_.begin()->first.due <= now);
}

bool LoopCore::Prepare(int* timeout_ms) {
  // GLib may iterate this context from a thread other than the owner; such iterations never run
  // this source's work.
  if (!IsOwningThread()) return false;
  if (standing_aside_) {
    // Not ready this round, yet no reason to sleep: the work left is taken up by the next iteration.
    *timeout_ms = 0;
    return false;
  }
  Clock::TimePoint now = Clock::Now();
  std::lock_guard guard(lock_);
  if (ReadyLocked(now)) {
    *timeout_ms = 0;
    return true;
  }
  // Under the test clock time stands still until Advance, which wakes the context.
  *timeout_ms = delayed_.empty() || Clock::IsManual() ? -1 : MillisecondsUntil(delayed_.begin()->first.due, now);
  return false;
}

bool LoopCore::Check() {
  if (!IsOwningThread()) return false;
  if (standing_aside_) {
    // Standing aside lasts one iteration: clearing the flag here lets the next Prepare report the
    // work again.
    standing_aside_ = false;
    return false;
  }
  return HasReadyWork();
}

// Sets standing_aside_ when the batch ended with work left, so the next iteration lets other ready
// sources in before this one runs again.
void LoopCore::Dispatch() {
  if (!IsOwningThread()) return;
  // Assigned after the batch: a nested loop inside it may have changed the flag, the outer batch has the last word.
  standing_aside_ = DispatchBatch();
}

bool LoopCore::HasReadyWork() {
  Clock::TimePoint now = Clock::Now();
  std::lock_guard guard(lock_);
  return ReadyLocked(now);
}

// Moves due tasks to the end of posted_ in due-time, then sequence, order, so they queue behind
// tasks already posted.
void LoopCore::PromoteDueLocked(Clock::TimePoint now) {
  while (!delayed_.empty() && delayed_.begin()->first.due <= now) {
    posted_.push_back(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

std::optional<LoopCore::Item> LoopCore::PopNextLocked() {
  // Urgent items always go before posted ones.
  std::deque<Item>* queue = !urgent_.empty() ? &urgent_ : &posted_;
  if (queue->empty()) return std::nullopt;
  Item item = std::move(queue->front());
  queue->pop_front();
  return item;
}

bool LoopCore::DispatchBatch() {
  // The due cutoff is taken once per batch, so a task that falls due during the batch waits for
  // the next one. stop_at uses the real steady clock, so the time budget holds under the test
  // clock too.
  const Clock::TimePoint now = Clock::Now();
  const auto stop_at = std::chrono::steady_clock::now() + kBatchTime;
  // A batch of cheap tasks stops at 64 items; a batch of slow ones stops at the first check after
  // 8 ms, having run at least one item.
  for (int i = 0; i < kBatchItems && std::chrono::steady_clock::now() < stop_at; ++i) {
    std::optional<Item> item;
    {
      std::lock_guard guard(lock_);
      PromoteDueLocked(now);
      item = PopNextLocked();
    }
    // Empty queues end the batch with nothing to stand aside for.
    if (!item) return false;
    item->run();
  }
  // Work left after the budget, including tasks that fell due meanwhile, makes the source stand
  // aside once.
  return HasReadyWork();
}

}  // namespace nbase::internal
