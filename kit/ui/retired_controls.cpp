#include "kit/ui/retired_controls.h"

#include <chrono>

#include "kit/nbase/message_loop.h"
#include "kit/ui/control.h"

namespace ui {
namespace {

// One turn deletes for about this long, then leaves the rest to the next.
constexpr auto kTurnBudget = std::chrono::milliseconds(2);
constexpr std::size_t kCheckClockEvery = 16;

struct Retired {
  std::vector<std::unique_ptr<Control>> controls;  // deleted from the back
};

void DeleteSome(const std::shared_ptr<Retired>& retired) {
  const auto until = std::chrono::steady_clock::now() + kTurnBudget;
  std::size_t deleted = 0;
  while (!retired->controls.empty()) {
    retired->controls.pop_back();
    if (++deleted % kCheckClockEvery == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  if (retired->controls.empty()) return;
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  // A loop that no longer runs drops the task, and the controls with it.
  if (!loop || !loop->PostTask([retired] { DeleteSome(retired); })) retired->controls.clear();
}

}  // namespace

void DeleteInLaterTurns(std::vector<std::unique_ptr<Control>> controls) {
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return;  // deleted on return
  auto retired = std::make_shared<Retired>();
  retired->controls = std::move(controls);
  if (!loop->PostTask([retired] { DeleteSome(retired); })) retired->controls.clear();
}

}  // namespace ui
