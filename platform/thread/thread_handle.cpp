#include "platform/thread/thread_handle.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/thread/signal_stack.h"

namespace platform {

struct ThreadHandle::State {
  std::mutex mutex;
  std::condition_variable endedChanged;
  bool ended = false;
  std::atomic<bool> stopRequested{false};
  std::uint32_t id = kNoThreadId;
};

namespace {

thread_local ThreadHandle::State* tCurrentState = nullptr;
thread_local std::uint32_t tCurrentId = kNoThreadId;

// Ids are handed out in order and skip the two values callers treat as "no thread".
std::uint32_t NextThreadId() {
  static std::atomic<std::uint32_t> next{1};
  for (;;) {
    const std::uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
    if (id != 0 && id != kNoThreadId) return id;
  }
}

void MarkEnded(ThreadHandle::State& state) {
  std::lock_guard lock(state.mutex);
  state.ended = true;
  state.endedChanged.notify_all();
}

}  // namespace

ThreadHandle ThreadHandle::Create(std::function<void()> job) {
  auto state = std::make_shared<State>();
  state->id = NextThreadId();
  try {
    std::thread thread([state, job = std::move(job)]() mutable {
      InstallSignalStackForCurrentThread();  // so that an overflow of this stack still reaches the crash filter
      tCurrentState = state.get();
      tCurrentId = state->id;
      if (job) job();
      // What the job holds goes before the thread counts as ended: a waiter may then free what it pointed to.
      job = nullptr;
      tCurrentState = nullptr;
      MarkEnded(*state);
    });
    thread.detach();
  } catch (const std::system_error&) {
    return ThreadHandle();
  }
  return ThreadHandle(std::move(state));
}

std::uint32_t ThreadHandle::Id() const { return state_ ? state_->id : kNoThreadId; }

WaitResult ThreadHandle::Wait(std::uint32_t ms) const {
  if (!state_) return WaitResult::kFailed;
  std::unique_lock lock(state_->mutex);
  if (state_->ended) return WaitResult::kSignaled;
  const auto deadline = WaitDeadline(ms);
  if (!deadline) {
    if (tCurrentState == state_.get()) return WaitResult::kFailed;
    state_->endedChanged.wait(lock, [this] { return state_->ended; });
    return WaitResult::kSignaled;
  }
  const bool ended = state_->endedChanged.wait_until(lock, *deadline, [this] { return state_->ended; });
  return ended ? WaitResult::kSignaled : WaitResult::kTimeout;
}

void ThreadHandle::RequestStop() const {
  if (state_) state_->stopRequested.store(true);
}

void ThreadHandle::RequestStopAndClose() {
  RequestStop();
  Close();
}

std::uint32_t CurrentThreadId() {
  if (tCurrentId == kNoThreadId) tCurrentId = NextThreadId();
  return tCurrentId;
}

bool IsStopRequested() { return tCurrentState != nullptr && tCurrentState->stopRequested.load(); }

}  // namespace platform
