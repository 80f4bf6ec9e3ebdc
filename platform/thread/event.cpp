#include "platform/thread/event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// One thread's wait on a set of events. An event that is set "claims" the waiter by writing its index; a waiter
// is claimed at most once, so an auto-reset event wakes exactly one waiter and is reset only for that one.
struct Waiter {
  std::mutex mutex;
  std::condition_variable claimedChanged;
  std::ptrdiff_t claimedIndex = -1;

  bool TryClaim(std::size_t index) {
    std::lock_guard lock(mutex);
    if (claimedIndex >= 0) return false;
    claimedIndex = static_cast<std::ptrdiff_t>(index);
    claimedChanged.notify_one();
    return true;
  }
};

struct Registration {
  Waiter* waiter;
  std::size_t index;
};

}  // namespace

struct Event::State {
  std::mutex mutex;
  bool manualReset = false;
  bool set = false;
  std::vector<Registration> waiters;  // in the order they began waiting

  // Called with `mutex` held. An auto-reset event stays set only when no waiter took it.
  void ReleaseWaiters() {
    for (auto it = waiters.begin(); it != waiters.end();) {
      if (!it->waiter->TryClaim(it->index)) {
        ++it;
        continue;
      }
      it = waiters.erase(it);
      if (!manualReset) {
        set = false;
        return;
      }
    }
  }

  void Unregister(const Waiter* waiter) {
    std::lock_guard lock(mutex);
    std::erase_if(waiters, [waiter](const Registration& r) { return r.waiter == waiter; });
  }
};

Event::Event(EventReset reset, EventInitialState initial) : state_(std::make_shared<State>()) {
  state_->manualReset = reset == EventReset::kManual;
  state_->set = initial == EventInitialState::kSet;
}

void Event::Set() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->set = true;
  state_->ReleaseWaiters();
}

void Event::Reset() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->set = false;
}

namespace {

// Takes the first event that is already set, or registers the waiter with each event in turn. Checking and
// registering happen under the event's own lock, so a Set can never slip between them.
std::size_t TakeOrRegister(const std::vector<std::shared_ptr<Event::State>>& states, Waiter& waiter) {
  std::size_t registered = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    Event::State& state = *states[i];
    std::lock_guard lock(state.mutex);
    if (state.set) {
      if (waiter.TryClaim(i) && !state.manualReset) state.set = false;
      break;
    }
    state.waiters.push_back({&waiter, i});
    registered = i + 1;
  }
  return registered;
}

void AwaitClaim(Waiter& waiter, std::uint32_t ms) {
  std::unique_lock lock(waiter.mutex);
  const auto claimed = [&waiter] { return waiter.claimedIndex >= 0; };
  if (const auto deadline = WaitDeadline(ms)) {
    waiter.claimedChanged.wait_until(lock, *deadline, claimed);
  } else {
    waiter.claimedChanged.wait(lock, claimed);
  }
}

AnyEventResult WaitForAnyState(const std::vector<std::shared_ptr<Event::State>>& states, std::uint32_t ms) {
  Waiter waiter;
  const std::size_t registered = TakeOrRegister(states, waiter);
  AwaitClaim(waiter, ms);
  for (std::size_t i = 0; i < registered; ++i) states[i]->Unregister(&waiter);

  // Once unregistered nobody can claim the waiter any more: a claim made just after the time ran out still
  // counts, because its event was already taken for this wait.
  std::lock_guard lock(waiter.mutex);
  if (waiter.claimedIndex < 0) return {WaitResult::kTimeout, 0};
  return {WaitResult::kSignaled, static_cast<std::size_t>(waiter.claimedIndex)};
}

}  // namespace

WaitResult Event::Wait(std::uint32_t ms) const {
  if (!state_) return WaitResult::kFailed;
  return WaitForAnyState({state_}, ms).result;
}

AnyEventResult WaitForAnyEvent(std::span<Event* const> events, std::uint32_t ms) {
  std::vector<std::shared_ptr<Event::State>> states;
  states.reserve(events.size());
  for (Event* event : events) {
    if (event == nullptr || !event->IsValid()) return {};
    states.push_back(event->SharedState());
  }
  if (states.empty()) return {};
  return WaitForAnyState(states, ms);
}

}  // namespace platform
