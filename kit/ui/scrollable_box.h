#pragma once
// A VBox whose content may be taller than its viewport. Content is laid out over an unbounded height (stretch
// heights count as estimates) and shifted up by the scroll position; the range is content height less viewport
// height. While there is a range and the bar is wanted, the bar takes `scrollbarwidth` off the content's width
// and sits in that strip at the right edge, above the content.

#include <memory>

#include "kit/ui/linear_box.h"
#include "kit/ui/scroll_bar.h"

namespace ui {

class ScrollableBox : public VBox {
 public:
  ScrollableBox();
  ~ScrollableBox() override;
  std::wstring GetType() const override { return L"ScrollableBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void SetWindow(Window* window) override;

  int GetScrollPosY() const { return scroll_y_; }
  // Clamped to the range; the content moves at once, so hit testing right after a scroll finds what is shown. It is
  // moved, not laid out again: a notch on a list of thousands of rows costs no more than on a short one.
  void SetScrollPosY(int y);
  int GetScrollRangeY() const { return range_y_; }
  // Height of the part of the content that shows (the inner rect of the last arrange).
  int GetViewportHeight() const { return viewport_h_; }
  bool IsScrollBarShown() const { return bar_shown_; }
  int GetScrollBarWidth() const { return bar_width_; }
  ScrollBar* GetScrollBar() const { return bar_.get(); }
  // The bar when it shows and `point` lies on it; the window's hit test asks before the children.
  Control* ScrollBarAt(CPoint point) const;

  // One wheel notch (delta 120, positive = away from the user) scrolls 60 design units.
  void ScrollByWheel(int delta);

 protected:
  void ArrangeChildren(const UiRect& inner) override;
  void PaintChildren(IRenderContext* context, const UiRect& paint_rect) override;
  bool ArrangementUsesEstimate(const Control& child, Axes changed) const override {
    return LineUsesEstimate(child, changed, true);
  }
  // The bar is placed by ArrangeChildren.
  bool PlacesFloat(const Control& child) const override { return &child != bar_.get() && VBox::PlacesFloat(child); }

 private:
  int scroll_y_ = 0;
  int range_y_ = 0;
  int viewport_h_ = 0;
  bool bar_wanted_ = true;
  bool bar_shown_ = false;
  int bar_width_;
  std::unique_ptr<ScrollBar> bar_;
};

}  // namespace ui
