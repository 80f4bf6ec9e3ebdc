#pragma once
// Tells routes that hold a reply back (slow and stalled answers) that the server is stopping, so that Stop stays
// bounded.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace devportal {

class StopSignal {
 public:
  void Raise();
  void Reset();
  // Waits until the signal is raised or `limit` has passed; true when it was raised.
  bool WaitFor(std::chrono::milliseconds limit);
  bool Raised();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

}  // namespace devportal
