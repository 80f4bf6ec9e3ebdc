#pragma once
// ui::ToolTipTracker: there is one pointer, so at most one tooltip waits or shows in the process. When the pointer
// comes to rest on a control with tooltip text, the text shows near the pointer after a pause (a kit timer on the
// UI loop, so the test clock drives it). It goes when the pointer leaves that control, on any press in its window,
// and when the control or one of its boxes is hidden or deleted. The window puts the text on the screen.

#include <chrono>
#include <memory>

#include "kit/nbase/callback.h"

namespace ui {

class Control;
class Window;

class ToolTipTracker {
 public:
  static constexpr std::chrono::milliseconds kShowDelay{500};

  // The pointer entered `control`. Without tooltip text nothing changes (a box's tooltip outlives a plain child).
  static void OnEnter(Control* control);
  static void OnLeave(Control* control);
  // `control` was hidden or is being deleted: a tooltip of it or of anything inside it goes.
  static void OnHidden(Control* control);
  // A press in `window`: its tooltip goes until the pointer enters a control again.
  static void Dismiss(Window* window);
  // The control whose tooltip shows now; nullptr while none does (also while one only waits).
  static Control* GetShownOwner();

 private:
  static void Show(unsigned generation);
  static void Cancel();
};

}  // namespace ui
