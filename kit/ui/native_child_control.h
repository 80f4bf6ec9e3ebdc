#pragma once
// ui::NativeChildControl: a slot for a native widget (the browser view) that the host places at the control's rect
// and shows or hides with the control's effective visibility. The widget takes its own input, so the control is
// never a kit hit target. Offscreen pictures show PaintSnapshot: a flat placeholder unless a subclass draws one.

#include "kit/ui/control.h"

namespace kit {
// An opaque native widget handle (the host knows its real type).
using NativeWidget = void*;
}  // namespace kit

namespace ui {

class NativeChildControl : public Control {
 public:
  NativeChildControl() { SetMouseEnabled(false); }
  std::wstring GetType() const override { return L"NativeChildControl"; }

  // Made once by the host when the window is created; nullptr when there is nothing to host.
  virtual kit::NativeWidget CreateNativeWidget() { return nullptr; }
  virtual void PaintSnapshot(IRenderContext* context);
  void Paint(IRenderContext* context, const UiRect& paint_rect) override;

  static constexpr Color kPlaceholderFill{0xffeeeeee};
  static constexpr Color kPlaceholderBorder{0xffcccccc};
};

}  // namespace ui
