#include "shell/bitmap_control.h"

#include <algorithm>
#include <utility>

void BitmapControl::SetBitmap(ui::Bitmap bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void BitmapControl::Paint(ui::IRenderContext* context, const ui::UiRect& paint_rect) {
  const ui::UiRect pos = GetPos();
  if (paint_rect.Intersect(pos).IsEmpty()) return;
  ui::Control::Paint(context, paint_rect);
  if (bitmap_.IsEmpty()) return;
  // Never scaled: a larger picture is cut at the right and bottom, a smaller one leaves the rest as painted.
  const int width = std::min(bitmap_.Width(), pos.Width());
  const int height = std::min(bitmap_.Height(), pos.Height());
  if (width <= 0 || height <= 0) return;
  context->DrawBitmap(bitmap_, {pos.left, pos.top, pos.left + width, pos.top + height}, {0, 0, width, height}, 255);
}
