#include "kit/windows/loop_stall_probe.h"

#include <algorithm>

#include "kit/nbase/message_loop.h"

namespace kit::test {

struct LoopStallProbe::Beats {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration worst{};
};

namespace {

constexpr std::chrono::milliseconds kBeat{10};

// Records the gap since the last beat and asks for the next, for as long as the probe lives.
template <typename Beats>
void ScheduleBeat(std::weak_ptr<Beats> weak, nbase::MessageLoop* loop) {
  loop->PostDelayedTask(
      [weak, loop] {
        const std::shared_ptr<Beats> beats = weak.lock();
        if (!beats) return;
        const auto now = std::chrono::steady_clock::now();
        beats->worst = std::max(beats->worst, now - beats->last);
        beats->last = now;
        ScheduleBeat(weak, loop);
      },
      kBeat);
}

}  // namespace

LoopStallProbe::LoopStallProbe() : beats_(std::make_shared<Beats>()) {
  if (nbase::MessageLoop* loop = nbase::MessageLoop::Current()) ScheduleBeat(std::weak_ptr<Beats>(beats_), loop);
}

LoopStallProbe::~LoopStallProbe() = default;

std::chrono::milliseconds LoopStallProbe::Worst() const {
  // A stall still going on counts too.
  const auto now = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(beats_->worst, now - beats_->last));
}

}  // namespace kit::test
