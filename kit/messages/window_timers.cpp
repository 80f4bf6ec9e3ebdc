// Window timers ride on the owning loop's delayed tasks. Each arming has a generation, so a re-armed or killed timer's
// pending tick is recognised and dropped; the next tick is scheduled when one is delivered, so ticks never pile up
// (a thread that was busy gets one WM_TIMER, as on Win32).

#include <algorithm>

#include "kit/messages/window_directory.h"
#include "kit/nbase/clock.h"

namespace kit {
namespace {

using internal::WindowDirectory;
using internal::WindowEntry;

void ScheduleTick(const std::shared_ptr<WindowEntry>& entry, UINT_PTR id, std::uint64_t generation, UINT elapse_ms) {
  HWND hwnd = entry->hwnd;
  auto tick = [hwnd, id, generation, elapse_ms] {
    WindowDirectory& directory = WindowDirectory::Get();
    std::shared_ptr<WindowEntry> target = directory.Find(hwnd);
    if (!target || !directory.IsTimerCurrent(hwnd, id, generation)) return;
    internal::CallWindowProc(*target, WM_TIMER, id, 0);
    if (directory.IsTimerCurrent(hwnd, id, generation)) ScheduleTick(target, id, generation, elapse_ms);
  };
  entry->loop->PostDelayedTask(std::move(tick), nbase::Clock::Now() + std::chrono::milliseconds(elapse_ms), hwnd);
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms) {
  if (id == 0) return 0;
  WindowDirectory& directory = WindowDirectory::Get();
  std::shared_ptr<WindowEntry> entry = directory.Find(hwnd);
  if (!entry) return 0;
  std::uint64_t generation = directory.ArmTimer(hwnd, id);
  if (generation == 0) return 0;
  ScheduleTick(entry, id, generation, std::max(elapse_ms, USER_TIMER_MINIMUM));
  return id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) { return WindowDirectory::Get().DisarmTimer(hwnd, id); }

}  // namespace kit
