/*
 * Keeps one process-wide tooltip state in a function-local static. OnEnter cancels any earlier
 * tooltip, records the owner and its window together with their weak flags, and posts a delayed
 * Show tagged with the current generation. Cancel raises the generation so any timer already
 * posted becomes stale, hides a tooltip that is showing, and clears the rest. Show re-checks
 * everything before any raw pointer is used, because the owner or its window may be gone when the
 * timer fires.
 */
#include "kit/ui/tool_tip_tracker.h"

#include "kit/nbase/message_loop.h"
#include "kit/ui/box.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// UI thread only, like every control.
struct TrackerState {
  Control* owner = nullptr;
  std::weak_ptr<nbase::WeakFlag> owner_alive;
  Window* window = nullptr;
  std::weak_ptr<nbase::WeakFlag> window_alive;
  unsigned generation = 0;  // a waiting timer shows only if nothing happened since it was set
  bool shown = false;
};

TrackerState& State() {
  static TrackerState state;
  return state;
}

bool Contains(const Control* outer, const Control* inner) {
  for (const Control* c = inner; c; c = c->GetParent()) {
    if (c == outer) return true;
  }
  return false;
}

}  // namespace

void ToolTipTracker::Cancel() {
  TrackerState& s = State();
  ++s.generation;
  if (s.shown && !s.window_alive.expired()) s.window->HideToolTip();
  // The generation is carried over so it only grows, and a timer posted before any Cancel never
  // matches again.
  s = TrackerState{nullptr, {}, nullptr, {}, s.generation, false};
}

void ToolTipTracker::OnEnter(Control* control) {
  if (!control || control->GetToolTipText().empty() || !control->GetWindow()) return;
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return;
  // Hides the previous tooltip and makes its timer stale before the new owner is recorded.
  Cancel();
  TrackerState& s = State();
  s.owner = control;
  s.owner_alive = control->GetWeakFlag();
  s.window = control->GetWindow();
  s.window_alive = s.window->GetWeakFlag();
  unsigned generation = s.generation;
  loop->PostDelayedTask([generation] { Show(generation); }, kShowDelay);
}

void ToolTipTracker::Show(unsigned generation) {
  TrackerState& s = State();
  // The weak flags are checked first because `owner` and `window` are raw pointers that may
  // dangle.
  if (generation != s.generation || s.shown || s.owner_alive.expired() || s.window_alive.expired()) return;
  Control* owner = s.owner;
  // During the delay the control may have moved to another window, been hidden, or lost its text.
  if (owner->GetWindow() != s.window || !owner->IsEffectivelyVisible() || owner->GetToolTipText().empty()) return;
  s.shown = true;
  s.window->ShowToolTip(owner->GetToolTipText(), s.window->GetLastMousePos());
}

void ToolTipTracker::OnLeave(Control* control) {
  if (control && State().owner == control) Cancel();
}

void ToolTipTracker::OnHidden(Control* control) {
  TrackerState& s = State();
  if (!control || !s.owner) return;
  // Contains dereferences the owner through its parent chain, so it runs only while the owner is
  // alive.
  if (s.owner == control || (!s.owner_alive.expired() && Contains(control, s.owner))) Cancel();
}

void ToolTipTracker::Dismiss(Window* window) {
  if (window && State().window == window) Cancel();
}

Control* ToolTipTracker::GetShownOwner() {
  const TrackerState& s = State();
  // A waiting tooltip, or one whose owner was deleted, counts as not shown.
  return s.shown && !s.owner_alive.expired() ? s.owner : nullptr;
}

}  // namespace ui
