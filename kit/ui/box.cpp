/*
 * Box owns its children as a vector of unique_ptr and keeps each child's parent and window in step
 * with that list. Adding first checks that the control has no parent and is neither the box nor
 * one of its ancestors. It then inserts the child, sets its parent and window, calls OnChildAdded
 * and requests an arrangement. Removal detaches the child and hands it to the window for deletion
 * after the current dispatch; a large RemoveAll spreads deletion over later turns. SetPos
 * subtracts padding to get the inner rect and places laid-out children, then floats, into it,
 * while the EffectOf* methods tell callers how much ArrangeInPlace must redo.
 */
#include "kit/ui/box.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/retired_controls.h"
#include "kit/ui/window.h"

namespace ui {

Box::Box() = default;

// Children are deleted from last to first.
Box::~Box() {
  // Children die first, while their parent pointer still points at a whole box.
  while (!items_.empty()) items_.pop_back();
}

void Box::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"padding") {
    // ParseRectList has already scaled the numbers, so SetPadding is told not to scale them again.
    if (auto v = attr::ParseRectList(value)) SetPadding(*v, false);
    else TraceBadValue(name, value);
  } else if (name == L"childmargin") {
    auto v = attr::ParseInt(value);
    // Negative margins are traced as bad values instead of being clamped.
    if (v && *v >= 0) SetChildMargin(*v);
    else TraceBadValue(name, value);
  } else if (name == L"mousechild") {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    // An unreadable value is traced and still sets the flag to false.
    mouse_child_ = v.value_or(false);
  } else {
    Control::SetAttribute(name, value);
  }
}

bool Box::CanAdopt(const Control* control) const {
  // Rejects null and any control that already has a parent. The loop then rejects the box itself
  // and each of its ancestors, since adopting one would make the tree a cycle.
  if (!control || control->GetParent()) return false;
  for (const Control* c = this; c; c = c->GetParent()) {
    if (c == control) return false;
  }
  return true;
}

// The raw-pointer overloads take ownership only when they return true; on false the caller still
// owns the control.
bool Box::Add(Control* control) { return AddAt(control, items_.size()); }

bool Box::Add(std::unique_ptr<Control> control) {
  // Checked before release, so a rejected control stays in the unique_ptr and is deleted on
  // return.
  if (!CanAdopt(control.get())) return false;
  return Add(control.release());
}

bool Box::AddAt(Control* control, size_t index) {
  if (!CanAdopt(control)) return false;
  // An index past the end appends.
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::unique_ptr<Control>(control));
  // The child is already in items_ when OnChildAdded runs, so the hook can find it at index.
  control->SetParent(this);
  control->SetWindow(GetWindow());
  OnChildAdded(control, index);
  NeedArrange();
  return true;
}

// Searches direct children only, in a linear scan; it returns -1 for anything else, null included.
int Box::GetItemIndex(const Control* control) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == control) return static_cast<int>(i);
  }
  return -1;
}

bool Box::Remove(Control* control) {
  int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(static_cast<size_t>(index));
}

// Does no bounds check; RemoveAt and RemoveAll call it only with valid indexes. The parent pointer
// is cleared but the window is kept, and OnChildRemoved receives the child's old index.
std::unique_ptr<Control> Box::Detach(size_t index) {
  std::unique_ptr<Control> child = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  child->SetParent(nullptr);
  OnChildRemoved(child.get(), index);
  return child;
}

bool Box::RemoveAt(size_t index) {
  if (index >= items_.size()) return false;
  std::unique_ptr<Control> child = Detach(index);
  NeedArrange();
  Dispose(std::move(child));
  return true;
}

void Box::RemoveAll() {
  // Below kRetireInTurnsFrom, children go one at a time through RemoveAt, and each removal
  // requests an arrangement.
  if (items_.size() < kRetireInTurnsFrom) {
    while (!items_.empty()) RemoveAt(items_.size() - 1);
    return;
  }
  // Thousands of rows: detached now, deleted over the next turns of the loop.
  std::vector<std::unique_ptr<Control>> removed;
  removed.reserve(items_.size());
  while (!items_.empty()) {
    std::unique_ptr<Control> child = Detach(items_.size() - 1);
    // Windows are cleared here because these children bypass Dispose.
    child->SetWindow(nullptr);
    removed.push_back(std::move(child));
  }
  // One arrangement request covers the whole batch.
  NeedArrange();
  DeleteInLaterTurns(std::move(removed));
}

// Deletion waits until the window finishes its current dispatch, so a child removed from its own
// handler outlives the call. With no window, the child is deleted when this method returns.
void Box::Dispose(std::unique_ptr<Control> child) {
  Window* window = GetWindow();
  child->SetWindow(nullptr);
  if (window) window->DeleteAfterDispatch(std::move(child));
}

// Depth-first: each item is tested before its own subtree, and the first match in child order
// wins. Only children that are Boxes are searched deeper.
Control* Box::FindSubControl(const std::wstring& name) const {
  for (const auto& item : items_) {
    if (item->GetName() == name) return item.get();
    if (auto* box = dynamic_cast<const Box*>(item.get())) {
      if (Control* found = box->FindSubControl(name)) return found;
    }
  }
  return nullptr;
}

void Box::AttachBubbledEvent(EventType type, EventCallback callback) {
  if (callback) bubbled_handlers_.emplace_back(type, std::move(callback));
}

bool Box::RunBubbledHandlers(const EventArgs& event) {
  auto alive = GetWeakFlag();
  // The count is taken first, so handlers added during dispatch run only from the next event on.
  size_t count = bubbled_handlers_.size();
  for (size_t i = 0; i < count; ++i) {
    if (bubbled_handlers_[i].first != event.Type) continue;
    // Copied, so the callback stays valid even if the handler vector changes while it runs.
    EventCallback callback = bubbled_handlers_[i].second;
    if (!callback(event)) return false;
    // If a handler destroyed the box, this stops without touching its members. False means either
    // that a handler declined or that the box is gone.
    if (alive.expired()) return false;
  }
  return true;
}

void Box::SetPadding(const UiMargin& padding, bool need_dpi_scale) {
  auto scale = [&](int v) {
    // Clamped before scaling, so the stored padding stays bounded.
    v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
    return need_dpi_scale ? DpiManager::ScaleInt(v) : v;
  };
  padding_ = {scale(padding.left), scale(padding.top), scale(padding.right), scale(padding.bottom)};
  NeedArrange();
}

void Box::SetChildMargin(int margin, bool need_dpi_scale) {
  // Negative margins become 0.
  margin = std::clamp(margin, 0, kMaxCoordinate);
  child_margin_ = need_dpi_scale ? DpiManager::ScaleInt(margin) : margin;
  NeedArrange();
}

UiRect Box::GetInnerRect() const {
  UiRect pos = GetPos();
  UiRect inner{pos.left + padding_.left, pos.top + padding_.top, pos.right - padding_.right,
               pos.bottom - padding_.bottom};
  // Padding wider than the box collapses the inner rect to zero size instead of inverting it. A
  // box from 0 to 10 with 8 left and 8 right padding gets left 8 and right 8.
  inner.right = std::max(inner.right, inner.left);
  inner.bottom = std::max(inner.bottom, inner.top);
  return inner;
}

void Box::SetPos(const UiRect& rect) {
  Control::SetPos(rect);
  UiRect inner = GetInnerRect();
  ArrangeChildren(inner);
  ArrangeFloats(inner);
}

UiSize Box::EstimateSize(UiSize available) {
  // Children are offered the space left after padding, never negative. Padding is added back in
  // long long before clamping, so a huge estimate cannot overflow.
  UiSize inner{std::max(0, available.cx - padding_.left - padding_.right),
               std::max(0, available.cy - padding_.top - padding_.bottom)};
  UiSize content = EstimateChildren(inner);
  return {ClampCoordinate(static_cast<long long>(content.cx) + padding_.left + padding_.right),
          ClampCoordinate(static_cast<long long>(content.cy) + padding_.top + padding_.bottom)};
}

void Box::SetWindow(Window* window) {
  Control::SetWindow(window);
  for (auto& item : items_) item->SetWindow(window);
}

std::vector<Control*> Box::LaidOutChildren() const {
  std::vector<Control*> children;
  for (const auto& item : items_) {
    if (item->IsVisible() && !item->IsFloat()) children.push_back(item.get());
  }
  return children;
}

void Box::ArrangeChildren(const UiRect& inner) {
  // The base box places every laid-out child over the whole inner rect, so children overlap;
  // child_margin_ is not used here.
  for (Control* child : LaidOutChildren()) PlaceInRect(child, inner);
}

UiSize Box::EstimateChildren(UiSize available) {
  UiSize size;
  // The estimate on each axis is the largest child plus its margins, since the children overlap.
  for (Control* child : LaidOutChildren()) {
    const UiMargin& m = child->GetMargin();
    UiSize desired = child->DesiredSize(
        {std::max(0, available.cx - m.left - m.right), std::max(0, available.cy - m.top - m.bottom)});
    size.cx = std::max(size.cx, ClampCoordinate(static_cast<long long>(desired.cx) + m.left + m.right));
    size.cy = std::max(size.cy, ClampCoordinate(static_cast<long long>(desired.cy) + m.top + m.bottom));
  }
  return size;
}

void Box::PlaceInRect(Control* child, const UiRect& rect) {
  const UiMargin& m = child->GetMargin();
  UiSize room{std::max(0, rect.Width() - m.left - m.right), std::max(0, rect.Height() - m.top - m.bottom)};
  Length wl = child->GetWidth();
  Length hl = child->GetHeight();
  // Fixed and stretch widths are clamped by the child; an auto width is the child's DesiredSize
  // for the room left after margins.
  int w = wl.kind == LengthKind::kFixed     ? child->ClampWidth(wl.value)
          : wl.kind == LengthKind::kStretch ? child->ClampWidth(room.cx)
                                            : child->DesiredSize(room).cx;
  // An auto height is estimated at the width just chosen and then clamped.
  int h = hl.kind == LengthKind::kFixed     ? child->ClampHeight(hl.value)
          : hl.kind == LengthKind::kStretch ? child->ClampHeight(room.cy)
                                            : child->ClampHeight(child->EstimateSize({w, room.cy}).cy);
  long long x = rect.left + m.left;
  if (child->GetHorAlign() == HorAlign::kRight) x = static_cast<long long>(rect.right) - m.right - w;
  else if (child->GetHorAlign() == HorAlign::kCenter) x += FloorDiv(static_cast<long long>(room.cx) - w, 2);
  long long y = rect.top + m.top;
  if (child->GetVerAlign() == VerAlign::kBottom) y = static_cast<long long>(rect.bottom) - m.bottom - h;
  else if (child->GetVerAlign() == VerAlign::kCenter) y += FloorDiv(static_cast<long long>(room.cy) - h, 2);
  // Positions are computed in long long and clamped to the coordinate range before being stored.
  child->SetPos({ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(x + w), ClampCoordinate(y + h)});
}

bool Box::PlacementUsesEstimate(const Control& child, Axes changed) {
  // Only auto axes depend on the estimate during placement; stretch and fixed sizes come from the
  // rect or the length.
  return (changed.x && child.GetWidth().kind == LengthKind::kAuto) ||
         (changed.y && child.GetHeight().kind == LengthKind::kAuto);
}

bool Box::ArrangementUsesEstimate(const Control& child, Axes changed) const {
  return PlacementUsesEstimate(child, changed);
}

// DesiredSize gives the estimate on every axis that is not fixed.
Axes Box::EstimateUsesEstimate(const Control& child, Axes changed) const {
  return {changed.x && child.GetWidth().kind != LengthKind::kFixed,
          changed.y && child.GetHeight().kind != LengthKind::kFixed};
}

Box::EstimateEffect Box::EffectOfChildEstimate(const Control& child, Axes changed) const {
  // An invisible child, or one with no changed axis, has no effect.
  if (!child.IsVisible() || !changed.Any()) return {};
  if (child.IsFloat()) {
    if (!PlacementUsesEstimate(child, changed)) return {};
    // A float never feeds the box's own estimate, so only the arrange scope is returned.
    return {PlacesFloat(child) ? ArrangeScope::kFloats : ArrangeScope::kAll, {}};
  }
  return {ArrangementUsesEstimate(child, changed) ? ArrangeScope::kAll : ArrangeScope::kNone,
          EstimateUsesEstimate(child, changed)};
}

ArrangeScope Box::EffectOfFloatSize(const Control& child) const {
  if (!child.IsVisible()) return ArrangeScope::kNone;
  // When PlacesFloat holds, only the float pass is needed; otherwise the whole box is rearranged.
  return PlacesFloat(child) ? ArrangeScope::kFloats : ArrangeScope::kAll;
}

void Box::ArrangeInPlace(ArrangeScope scope) {
  // kAll reruns SetPos at the current rect; kNone does nothing.
  if (scope == ArrangeScope::kAll) SetPos(GetPos());
  else if (scope == ArrangeScope::kFloats) ArrangeFloats(GetInnerRect());
}

void Box::ArrangeFloats(const UiRect& inner) {
  for (const auto& item : items_) {
    if (item->IsVisible() && item->IsFloat()) PlaceInRect(item.get(), inner);
  }
}

void Box::PaintChildren(IRenderContext* context, const UiRect& paint_rect) {
  UiRect clip = GetPos().Intersect(paint_rect);
  if (clip.IsEmpty()) return;
  // The pushed clip is the box's full rect, while children receive the intersection as their paint
  // rect. PushClip and PopClip must stay paired.
  context->PushClip(GetPos());
  for (const auto& item : items_) item->Paint(context, clip);
  context->PopClip();
}

}  // namespace ui
