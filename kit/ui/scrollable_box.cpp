#include "kit/ui/scrollable_box.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/window.h"

namespace ui {

ScrollableBox::ScrollableBox() : bar_width_(DpiManager::ScaleInt(8)), bar_(std::make_unique<ScrollBar>(this)) {
  // The bar is no item of the box (lists count and index their items), but it belongs to the box's tree: the
  // wheel over it finds this box, and it is hidden with it.
  bar_->SetParent(this);
  // It stays in the viewport while the content scrolls, as floats do.
  bar_->SetFloat(true);
}

ScrollableBox::~ScrollableBox() = default;

void ScrollableBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"vscrollbar") {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    bar_wanted_ = v.value_or(false);
    NeedArrange();
  } else if (name == L"scrollbarwidth") {
    auto v = attr::ParseInt(value);
    if (v && *v >= 0) {
      bar_width_ = DpiManager::ScaleInt(*v);
      NeedArrange();
    } else {
      TraceBadValue(name, value);
    }
  } else {
    VBox::SetAttribute(name, value);
  }
}

void ScrollableBox::SetWindow(Window* window) {
  VBox::SetWindow(window);
  bar_->SetWindow(window);
}

void ScrollableBox::SetScrollPosY(int y) {
  const int clamped = std::clamp(y, 0, range_y_);
  if (clamped == scroll_y_) return;
  // The laid-out content slides under the viewport as a whole; the next arrange lays it out where it is then.
  SetScrollShift(GetScrollShift() + scroll_y_ - clamped);
  scroll_y_ = clamped;
  if (Window* window = GetWindow()) window->ContentMoved();
  Invalidate();
}

Control* ScrollableBox::ScrollBarAt(CPoint point) const {
  if (!bar_shown_ || !bar_->GetPos().Contains(point)) return nullptr;
  return bar_.get();
}

void ScrollableBox::ScrollByWheel(int delta) {
  long long step = static_cast<long long>(DpiManager::ScaleInt(60)) * delta / 120;
  SetScrollPosY(ClampCoordinate(static_cast<long long>(scroll_y_) - step));
}

void ScrollableBox::ArrangeChildren(const UiRect& inner) {
  SetScrollShift(0);
  // The first pass finds the content height at full width; a bar that has to show narrows the content, which
  // may change wrapped heights, so the range is taken from the narrowed pass.
  auto arrange = [&](bool with_bar) {
    UiRect content = inner;
    if (with_bar) content.right = std::max(content.left, content.right - bar_width_);
    content.top -= scroll_y_;
    content.bottom = content.top + kMaxCoordinate / 2;
    int height = ArrangeLine(content, true);
    return std::max(0, height - inner.Height());
  };
  viewport_h_ = std::max(0, inner.Height());
  int range = arrange(false);
  bar_shown_ = bar_wanted_ && range > 0;
  if (bar_shown_) range = arrange(true);
  range_y_ = range;
  if (scroll_y_ > range_y_) {
    scroll_y_ = range_y_;
    arrange(bar_shown_);
  }
  if (bar_shown_) {
    bar_->SetPos({std::max(inner.left, inner.right - bar_width_), inner.top, inner.right, inner.bottom});
  } else {
    bar_->SetPos({});
  }
}

void ScrollableBox::PaintChildren(IRenderContext* context, const UiRect& paint_rect) {
  VBox::PaintChildren(context, paint_rect);
  if (!bar_shown_) return;
  context->PushClip(GetPos());
  bar_->Paint(context, GetPos().Intersect(paint_rect));
  context->PopClip();
}

}  // namespace ui
