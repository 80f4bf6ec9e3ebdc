#include "kit/ui/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/scrollable_box.h"

namespace ui {
namespace {

constexpr int kMinThumbLength = 20;  // design units
// Translucent greys read on any background a skin gives the list.
constexpr Color kTrackColor{0x14000000};
constexpr Color kThumbColor{0x59000000};
constexpr Color kThumbActiveColor{0x8c000000};

}  // namespace

ScrollBar::ScrollBar(ScrollableBox* owner) : owner_(owner) {}

UiRect ScrollBar::GetThumbRect() const {
  UiRect track = GetPos();
  int range = owner_->GetScrollRangeY();
  int viewport = owner_->GetViewportHeight();
  if (track.IsEmpty() || range <= 0 || viewport <= 0) return {};
  long long track_length = track.Height();
  long long length = track_length * viewport / (static_cast<long long>(viewport) + range);
  length = std::clamp<long long>(length, std::min<long long>(DpiManager::ScaleInt(kMinThumbLength), track_length),
                                 track_length);
  long long free = track_length - length;
  long long offset = free * owner_->GetScrollPosY() / range;
  int top = track.top + static_cast<int>(offset);
  return {track.left, top, track.right, top + static_cast<int>(length)};
}

void ScrollBar::HandleEvent(EventArgs& event) {
  switch (event.Type) {
    case kEventMouseButtonDown:
      OnPress(event.ptMouse);
      break;
    case kEventMouseMove:
      if (dragging_) OnDrag(event.ptMouse);
      break;
    case kEventMouseButtonUp:
    case kEventMouseLeave:
      // A drag outlives the pointer wandering off the bar; it ends with the button, a lost release included.
      if (event.Type == kEventMouseButtonUp) dragging_ = false;
      Invalidate();
      break;
    default:
      break;
  }
  Control::HandleEvent(event);
}

void ScrollBar::OnPress(CPoint point) {
  UiRect thumb = GetThumbRect();
  if (thumb.IsEmpty()) return;
  if (point.y < thumb.top) {
    owner_->SetScrollPosY(owner_->GetScrollPosY() - owner_->GetViewportHeight());
  } else if (point.y >= thumb.bottom) {
    owner_->SetScrollPosY(owner_->GetScrollPosY() + owner_->GetViewportHeight());
  } else {
    dragging_ = true;
    drag_origin_y_ = point.y;
    drag_origin_pos_ = owner_->GetScrollPosY();
  }
  Invalidate();
}

void ScrollBar::OnDrag(CPoint point) {
  UiRect thumb = GetThumbRect();
  int free = GetPos().Height() - thumb.Height();
  if (thumb.IsEmpty() || free <= 0) return;
  // The content moves by the share of the track the thumb moved: a thumb at the end of its travel is the end.
  double moved = static_cast<double>(point.y - drag_origin_y_) * owner_->GetScrollRangeY() / free;
  owner_->SetScrollPosY(ClampCoordinate(drag_origin_pos_ + std::llround(moved)));
}

void ScrollBar::PaintStatusImage(IRenderContext* context) {
  UiRect thumb = GetThumbRect();
  if (thumb.IsEmpty()) return;
  context->FillRect(GetPos(), kTrackColor);
  int round = thumb.Width();
  context->FillRoundRect(thumb, {round, round}, dragging_ || IsHot() ? kThumbActiveColor : kThumbColor);
}

}  // namespace ui
