#pragma once
// How long the UI loop went at most without running a heartbeat, from the probe's start on: how long a click, a key
// or a repaint would have waited. For tests that open a window on outside input of any size and must find the
// window still answering (a hang check with a bound generous for a loaded machine, not a speed figure).

#include <chrono>
#include <memory>

namespace kit::test {

class LoopStallProbe {
 public:
  // Beats on the current thread's kit message loop.
  LoopStallProbe();
  ~LoopStallProbe();
  LoopStallProbe(const LoopStallProbe&) = delete;
  LoopStallProbe& operator=(const LoopStallProbe&) = delete;

  std::chrono::milliseconds Worst() const;

 private:
  struct Beats;
  std::shared_ptr<Beats> beats_;
};

}  // namespace kit::test
