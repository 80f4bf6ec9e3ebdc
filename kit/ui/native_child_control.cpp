/*
 * Paints a native child control as a placeholder, a fill with a one-pixel border over its rect. It
 * paints only when it is visible and touches the paint rect.
 */
#include "kit/ui/native_child_control.h"

namespace ui {

void NativeChildControl::PaintSnapshot(IRenderContext* context) {
  context->FillRect(GetPos(), kPlaceholderFill);
  context->DrawRect(GetPos(), 1, kPlaceholderBorder);
}

void NativeChildControl::Paint(IRenderContext* context, const UiRect& paint_rect) {
  if (!IsVisible() || GetPos().Intersect(paint_rect).IsEmpty()) return;
  Control::Paint(context, paint_rect);
  PaintSnapshot(context);
}

}  // namespace ui
