#pragma once
// Win32-style events: the managers' workers are woken by a start event and ended by a stop event.
//
// A manual-reset event stays set until Reset and releases every waiter; an auto-reset event releases exactly one
// waiter per Set and is reset by the wait that took it (a Set with nobody waiting stays until one wait takes it).
// An event may be destroyed while other threads still wait on it: they keep its state alive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/thread/wait_result.h"

namespace platform {

enum class EventReset { kManual, kAuto };
enum class EventInitialState { kReset, kSet };

class Event {
 public:
  explicit Event(EventReset reset, EventInitialState initial = EventInitialState::kReset);
  ~Event() = default;
  Event(Event&&) noexcept = default;
  Event& operator=(Event&&) noexcept = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // False only for a moved-from event; waiting on it fails.
  bool IsValid() const { return state_ != nullptr; }

  void Set();
  void Reset();
  // WaitForSingleObject on the event.
  WaitResult Wait(std::uint32_t ms) const;

  struct State;
  const std::shared_ptr<State>& SharedState() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

struct AnyEventResult {
  WaitResult result = WaitResult::kFailed;
  std::size_t index = 0;  // with kSignaled: which event ended the wait
};

// WaitForMultipleObjects without "wait all": ends when any of the events is set, giving its index (the lowest
// when several are set at once); only that event is taken (reset if auto-reset). Fails for an empty list or an
// invalid event.
AnyEventResult WaitForAnyEvent(std::span<Event* const> events, std::uint32_t ms);

}  // namespace platform
