/*
 * Packs a box's children one after another along one axis, HBox along x and VBox along y, with
 * LineAxes turning "main" and "cross" into x or y. ArrangeLine works in three steps: it sizes the
 * fixed and auto children along the main axis and notes which children stretch, then shares the
 * room left among the stretch children, then places the children in order, asking auto-cross
 * children for their estimate only once their main size is known. EstimateChildren sums the
 * children's desired sizes along the main axis and keeps the largest cross size. LineUsesEstimate
 * names the axis changes after which ArrangeLine would get a different estimate from a child.
 */
#include "kit/ui/linear_box.h"

#include <algorithm>

namespace ui {
namespace {

// The two axes seen from one box: "main" is the packing direction.
struct LineAxes {
  // True for HBox, where the main axis is x and the cross axis is y.
  bool horizontal;

  int Main(UiSize s) const { return horizontal ? s.cx : s.cy; }
  int Cross(UiSize s) const { return horizontal ? s.cy : s.cx; }
  UiSize Make(int main, int cross) const { return horizontal ? UiSize{main, cross} : UiSize{cross, main}; }
  Length MainLength(const Control* c) const { return horizontal ? c->GetWidth() : c->GetHeight(); }
  Length CrossLength(const Control* c) const { return horizontal ? c->GetHeight() : c->GetWidth(); }
  int ClampMain(const Control* c, int v) const { return horizontal ? c->ClampWidth(v) : c->ClampHeight(v); }
  int ClampCross(const Control* c, int v) const { return horizontal ? c->ClampHeight(v) : c->ClampWidth(v); }
  int Lead(const UiMargin& m) const { return horizontal ? m.left : m.top; }
  int Trail(const UiMargin& m) const { return horizontal ? m.right : m.bottom; }
  int CrossLead(const UiMargin& m) const { return horizontal ? m.top : m.left; }
  int CrossTrail(const UiMargin& m) const { return horizontal ? m.bottom : m.right; }
  int MainStart(const UiRect& r) const { return horizontal ? r.left : r.top; }
  int CrossStart(const UiRect& r) const { return horizontal ? r.top : r.left; }
  int CrossEnd(const UiRect& r) const { return horizontal ? r.bottom : r.right; }

  // Where a child of `size` goes on the cross axis of `inner`.
  long long CrossPosition(const Control* c, const UiRect& inner, int size) const {
    const UiMargin& m = c->GetMargin();
    bool at_end = horizontal ? c->GetVerAlign() == VerAlign::kBottom : c->GetHorAlign() == HorAlign::kRight;
    bool centred = horizontal ? c->GetVerAlign() == VerAlign::kCenter : c->GetHorAlign() == HorAlign::kCenter;
    // The arithmetic is done in long long and narrowed only by MakeRect. Example for a centred
    // child: inner cross from 0 to 100, margins 10 and 10, size 30 gives start 10, room 80 and
    // position 10 + (80 − 30) / 2 = 35. A child larger than its room gets a negative spare, so it
    // spills over both sides.
    if (at_end) return static_cast<long long>(CrossEnd(inner)) - CrossTrail(m) - size;
    long long start = static_cast<long long>(CrossStart(inner)) + CrossLead(m);
    if (!centred) return start;
    long long room = static_cast<long long>(Cross({inner.Width(), inner.Height()})) - CrossLead(m) - CrossTrail(m);
    return start + FloorDiv(room - size, 2);
  }

  UiRect MakeRect(long long main, long long cross, int main_size, int cross_size) const {
    long long x = horizontal ? main : cross;
    long long y = horizontal ? cross : main;
    long long w = horizontal ? main_size : cross_size;
    long long h = horizontal ? cross_size : main_size;
    // Each edge is clamped separately, so the far edge is clamp(x + w), not clamp(x) + w.
    return {ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(x + w), ClampCoordinate(y + h)};
  }
};

}  // namespace

void LinearBox::ArrangeChildren(const UiRect& inner) { ArrangeLine(inner, false); }

int LinearBox::ArrangeLine(const UiRect& inner, bool unbounded_main) {
  const LineAxes axes{horizontal_};
  const std::vector<Control*> children = LaidOutChildren();
  if (children.empty()) return 0;
  const UiSize inner_size{inner.Width(), inner.Height()};
  const int inner_main = axes.Main(inner_size);
  const int inner_cross = axes.Cross(inner_size);
  const int gap = GetChildMargin();

  // A cross size of -1 means "auto, not known yet". The third loop fills it in once the child's
  // main size is settled.
  std::vector<int> mains(children.size(), 0);
  std::vector<int> crosses(children.size(), -1);
  std::vector<bool> stretched(children.size(), false);
  // The gaps between n children number n − 1. The empty check above keeps size() − 1 from
  // wrapping.
  long long used = static_cast<long long>(gap) * static_cast<long long>(children.size() - 1);
  int stretch_count = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    Control* child = children[i];
    const UiMargin& m = child->GetMargin();
    // A stretch child's margins count as used too, even though its size is only settled later.
    used += axes.Lead(m) + axes.Trail(m);
    const int cross_room = std::max(0, inner_cross - axes.CrossLead(m) - axes.CrossTrail(m));
    Length cross = axes.CrossLength(child);
    // An auto cross size stays -1 here.
    if (cross.kind == LengthKind::kFixed) crosses[i] = axes.ClampCross(child, cross.value);
    else if (cross.kind == LengthKind::kStretch) crosses[i] = axes.ClampCross(child, cross_room);

    Length main = axes.MainLength(child);
    // With an unbounded main axis there is no room to share, so a stretch child falls through to
    // the estimate branch, as if it were auto.
    if (main.kind == LengthKind::kStretch && !unbounded_main) {
      stretched[i] = true;
      ++stretch_count;
      continue;
    }
    if (main.kind == LengthKind::kFixed) {
      mains[i] = axes.ClampMain(child, main.value);
    } else {
      int main_room = unbounded_main ? kMaxCoordinate : inner_main;
      // An auto child is asked with the cross size it will get if that is known, otherwise with
      // the room its margins leave.
      UiSize estimate = child->EstimateSize(axes.Make(main_room, crosses[i] >= 0 ? crosses[i] : cross_room));
      mains[i] = axes.ClampMain(child, axes.Main(estimate));
    }
    used += mains[i];
  }

  if (stretch_count > 0) {
    // An overfull line leaves nothing for the stretch children. They get 0 before the clamp, and
    // only their minimum can raise that. Example: 10 pixels left for 3 stretch children gives
    // share 3 and leftover 1, so the sizes are 3, 3 and 4.
    const long long remaining = std::max(0LL, inner_main - used);
    const long long share = remaining / stretch_count;
    long long leftover = remaining - share * stretch_count;
    int seen = 0;
    for (size_t i = 0; i < children.size(); ++i) {
      if (!stretched[i]) continue;
      // The pre-increment marks the last stretch child, which alone takes the leftover.
      long long size = share + (++seen == stretch_count ? leftover : 0);
      // Clamping happens after the split. Pixels cut by a maximum, or added by a minimum, are not
      // passed on to the other children.
      mains[i] = axes.ClampMain(children[i], ClampCoordinate(size));
    }
  }

  long long position = axes.MainStart(inner);
  for (size_t i = 0; i < children.size(); ++i) {
    Control* child = children[i];
    const UiMargin& m = child->GetMargin();
    if (crosses[i] < 0) {
      const int cross_room = std::max(0, inner_cross - axes.CrossLead(m) - axes.CrossTrail(m));
      // This is asked with the main size the child actually got, so a child whose cross size
      // depends on its main size fits that.
      crosses[i] = axes.ClampCross(child, axes.Cross(child->EstimateSize(axes.Make(mains[i], cross_room))));
    }
    position += axes.Lead(m);
    child->SetPos(axes.MakeRect(position, axes.CrossPosition(child, inner, crosses[i]), mains[i], crosses[i]));
    position += static_cast<long long>(mains[i]) + axes.Trail(m) + gap;
  }
  // The loop added one gap after the last child, and this takes it back. Example: two 50-pixel
  // children with gap 5 and no margins end at start + 110, giving an extent of 105.
  return ClampCoordinate(position - gap - axes.MainStart(inner));
}

bool LinearBox::LineUsesEstimate(const Control& child, Axes changed, bool unbounded_main) const {
  const LineAxes axes{horizontal_};
  const bool main_changed = horizontal_ ? changed.x : changed.y;
  const bool cross_changed = horizontal_ ? changed.y : changed.x;
  const LengthKind main = axes.MainLength(&child).kind;
  // Only stretch and fixed cross sizes skip the estimate. A stretch main size is estimated only
  // when the main axis is unbounded.
  const bool main_estimated = main == LengthKind::kAuto || (main == LengthKind::kStretch && unbounded_main);
  return (main_changed && main_estimated) || (cross_changed && axes.CrossLength(&child).kind == LengthKind::kAuto);
}

UiSize LinearBox::EstimateChildren(UiSize available) {
  const LineAxes axes{horizontal_};
  const std::vector<Control*> children = LaidOutChildren();
  if (children.empty()) return {};
  long long main_total = static_cast<long long>(GetChildMargin()) * static_cast<long long>(children.size() - 1);
  long long cross_max = 0;
  for (Control* child : children) {
    const UiMargin& m = child->GetMargin();
    // Each child is offered the whole available size less only its own margins, never less its
    // siblings' sizes.
    UiSize desired = child->DesiredSize(
        {std::max(0, available.cx - m.left - m.right), std::max(0, available.cy - m.top - m.bottom)});
    main_total += static_cast<long long>(axes.Main(desired)) + axes.Lead(m) + axes.Trail(m);
    // The cross extent is the largest child plus that child's cross margins, not the largest child
    // plus the largest margins.
    cross_max = std::max(cross_max, static_cast<long long>(axes.Cross(desired)) + axes.CrossLead(m) + axes.CrossTrail(m));
  }
  return axes.Make(ClampCoordinate(main_total), ClampCoordinate(cross_max));
}

}  // namespace ui
