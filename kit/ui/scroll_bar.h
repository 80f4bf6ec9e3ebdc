#pragma once
// ui::ScrollBar: the vertical bar of a ScrollableBox, drawn over the strip the box keeps free at its right edge.
// The thumb's length is the visible share of the content (never below a minimum, so it stays grabbable in long
// lists); dragging it moves the content by the same share, a press on the track beside the thumb moves one
// viewport. The bar takes the pointer itself: a press on it never drags the window or reaches a row.

#include "kit/ui/control.h"

namespace ui {

class ScrollableBox;

class ScrollBar : public Control {
 public:
  explicit ScrollBar(ScrollableBox* owner);

  std::wstring GetType() const override { return L"ScrollBar"; }
  bool IsInteractive() const override { return true; }
  void HandleEvent(EventArgs& event) override;

  // The thumb inside the bar's rect for the owner's current viewport, range and position; empty when the bar is.
  UiRect GetThumbRect() const;
  bool IsDragging() const { return dragging_; }

 protected:
  void PaintStatusImage(IRenderContext* context) override;

 private:
  void OnPress(CPoint point);
  void OnDrag(CPoint point);

  ScrollableBox* owner_;
  bool dragging_ = false;
  int drag_origin_y_ = 0;
  int drag_origin_pos_ = 0;
};

}  // namespace ui
