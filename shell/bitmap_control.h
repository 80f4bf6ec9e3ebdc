#pragma once
// BitmapControl: a skin control ("BitmapControl") that shows a picture the program made, such as an installed
// program's icon, over its own rect. The picture is painted 1:1 from its top-left corner at full opacity and cut at
// the control's edges; without one the control paints as a plain control, so the skin's background shows.

#include "kit/render/bitmap.h"
#include "kit/ui/control.h"

class BitmapControl : public ui::Control {
 public:
  std::wstring GetType() const override { return L"BitmapControl"; }

  // Takes the picture over; the one held before is released. An empty bitmap clears the control.
  void SetBitmap(ui::Bitmap bitmap);
  bool HasBitmap() const { return !bitmap_.IsEmpty(); }

  void Paint(ui::IRenderContext* context, const ui::UiRect& paint_rect) override;

 private:
  ui::Bitmap bitmap_;
};
