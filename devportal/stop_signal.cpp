/*
 * Keeps a flag under a mutex: Raise sets it and wakes every waiter, Reset clears it, and WaitFor
 * sleeps until it is set or the limit passes.
 */
#include "devportal/stop_signal.h"

namespace devportal {

void StopSignal::Raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
}

void StopSignal::Reset() {
  std::lock_guard lock(mutex_);
  raised_ = false;
}

bool StopSignal::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return raised_; });
}

bool StopSignal::Raised() {
  std::lock_guard lock(mutex_);
  return raised_;
}

}  // namespace devportal
