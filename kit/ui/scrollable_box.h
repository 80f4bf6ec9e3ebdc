#pragma once
// A VBox whose content may be taller than its viewport. Content is laid out over an unbounded height (stretch
// heights count as estimates) and shifted up by the scroll position; the range is content height less viewport
// height. While there is a range and the bar is wanted, the bar takes `scrollbarwidth` off the content's width.

#include "kit/ui/linear_box.h"

namespace ui {

class ScrollableBox : public VBox {
 public:
  ScrollableBox();
  std::wstring GetType() const override { return L"ScrollableBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetScrollPosY() const { return scroll_y_; }
  void SetScrollPosY(int y);
  int GetScrollRangeY() const { return range_y_; }
  bool IsScrollBarShown() const { return bar_shown_; }
  int GetScrollBarWidth() const { return bar_width_; }

  // One wheel notch (delta 120, positive = away from the user) scrolls 60 design units.
  void ScrollByWheel(int delta);

 protected:
  void ArrangeChildren(const UiRect& inner) override;

 private:
  int scroll_y_ = 0;
  int range_y_ = 0;
  bool bar_wanted_ = true;
  bool bar_shown_ = false;
  int bar_width_;
};

}  // namespace ui
