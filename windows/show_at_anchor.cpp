/*
 * Works out where a pop-up's outer rectangle goes from an anchor point, the flags, and the
 * window's size and shadow band; it then sizes, places and fronts the pop-up.
 */
#include "windows/show_at_anchor.h"

#include "kit/win_defs.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"

ui::CPoint PlaceAtAnchor(ui::CPoint anchor, int flags, ui::UiSize window, const ui::UiMargin& shadow,
                         const ui::UiRect& workArea) {
  // Example with flags 36, anchor (100, 800), a 300x400 window with a 10-pixel band and a
  // work-area bottom of 1040: the visible part is 280x380, y becomes 801, 801+380 exceeds 1040 so
  // y becomes 660, and the result is (90, 660).
  const int visibleWidth = window.cx - shadow.left - shadow.right;
  const int visibleHeight = window.cy - shadow.top - shadow.bottom;
  int x = anchor.x;
  int y = anchor.y;
  if (flags & kAnchorLeftOf) {
    x -= visibleWidth + 1;
  } else if (flags & kAnchorRightOf) {
    x += 1;
  }
  if (flags & kAnchorAbove) {
    y -= visibleHeight - 1;
  } else if (flags & kAnchorBelow) {
    y += 1;
  }
  if (flags & kAnchorInWorkArea) {
    if (x < workArea.left) {
      x = workArea.left;
    } else if (x + visibleWidth > workArea.right) {
      x = workArea.right - visibleWidth;
    }
    if (y < workArea.top) {
      y = workArea.top;
    } else if (y + visibleHeight > workArea.bottom) {
      y = workArea.bottom - visibleHeight;
    }
  }
  return {x - shadow.left, y};
}

void ShowAtAnchor(ui::WindowImplBase& popup, ui::CPoint anchor, int flags) {
  // The monitor that holds the anchor gives the work area, and the work area's size bounds the
  // estimated window size.
  const ui::UiRect workArea = ui::GetMonitorWorkArea(anchor, true);
  const ui::UiSize size = popup.EstimateOuterSize({workArea.Width(), workArea.Height()});
  const ui::CPoint at = PlaceAtAnchor(anchor, flags, size, popup.GetShadowCorner(), workArea);
  // Placed first, then shown and brought to the front: a window fronted before it is placed would flash where it
  // was.
  popup.SetWindowPos(HWND_NOTOPMOST, at.x, at.y, size.cx, size.cy, SWP_SHOWWINDOW);
  ui::SetForegroundWindow(popup.GetHWND());
}
