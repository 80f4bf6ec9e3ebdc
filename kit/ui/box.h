#pragma once
// ui::Box: a control that owns children. The plain Box is the overlay container: every visible child is laid out
// alone in the inner rect (the box's rect less its padding) and placed there by its halign/valign and margins.
// Float children of any box are placed the same way and take no part in the box's own layout or auto size.
//
// Children are owned by the box. Remove/RemoveAll detach at once (the child is no longer found, hit or painted);
// while an event is being dispatched in the window the detached controls are deleted only when the dispatch ends,
// so a handler may remove the row whose button it is handling. RemoveAll of many children leaves their deletion to
// the next turns of the loop (retired_controls.h).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/control.h"

namespace ui {

class Box : public Control {
 public:
  Box();
  ~Box() override;

  std::wstring GetType() const override { return L"Box"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // Takes ownership. False (nothing taken) for null, a control that already has a parent, or one that would
  // become its own ancestor.
  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, size_t index);
  bool Add(std::unique_ptr<Control> control);
  virtual bool Remove(Control* control);
  bool RemoveAt(size_t index);
  virtual void RemoveAll();
  size_t GetCount() const { return items_.size(); }
  Control* GetItemAt(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  int GetItemIndex(const Control* control) const;
  // First control of that name below this box, depth first in document order; nullptr when there is none.
  Control* FindSubControl(const std::wstring& name) const;

  // Handlers for events of `type` that bubble up from any descendant (the sender is the descendant).
  void AttachBubbledEvent(EventType type, EventCallback callback);
  bool RunBubbledHandlers(const EventArgs& event);

  const UiMargin& GetPadding() const { return padding_; }
  void SetPadding(const UiMargin& padding, bool need_dpi_scale = true);
  int GetChildMargin() const { return child_margin_; }
  void SetChildMargin(int margin, bool need_dpi_scale = true);
  bool IsMouseChildEnabled() const { return mouse_child_; }
  void SetMouseChildEnabled(bool enabled) { mouse_child_ = enabled; }

  UiRect GetInnerRect() const;
  // How far this box has scrolled `child` (one of its own) since it last laid it out; floats stay put. Scrolling
  // changes this one number instead of every rect below the box.
  int ScrollShiftOf(const Control& child) const { return child.IsFloat() ? 0 : scroll_shift_; }
  void SetPos(const UiRect& rect) override;
  UiSize EstimateSize(UiSize available) override;
  void SetWindow(Window* window) override;

  // What a change of `child`'s estimate along `changed` (the same room asked of it now gives another size on those
  // axes) does to this box: how much of it has to be laid out again, and along which axes its own estimate may
  // change with it. A hidden child changes nothing.
  struct EstimateEffect {
    ArrangeScope arrange = ArrangeScope::kNone;
    Axes estimate;
  };
  EstimateEffect EffectOfChildEstimate(const Control& child, Axes changed) const;
  // What a new size request of `child`, a float placed alone in this box, does to it.
  ArrangeScope EffectOfFloatSize(const Control& child) const;
  // Lays out `scope` of the box again where it stands: the result is what a whole arrange would give as long as
  // nothing outside the box changed.
  void ArrangeInPlace(ArrangeScope scope);

 protected:
  // Lays out the visible non-float children inside `inner`; the base is the overlay rule.
  virtual void ArrangeChildren(const UiRect& inner);
  // The content size the children need (padding excluded), for auto sizes.
  virtual UiSize EstimateChildren(UiSize available);
  // Places one control alone in `rect` by its size request, halign/valign and margins (overlay children, floats).
  static void PlaceInRect(Control* child, const UiRect& rect);
  // Whether PlaceInRect asks `child` for its estimate along any of `changed`.
  static bool PlacementUsesEstimate(const Control& child, Axes changed);
  // The rules EffectOfChildEstimate follows for a visible child in the flow. A box that lays out or estimates its
  // children otherwise than the overlay rule says so here: whether ArrangeChildren asks `child` for its estimate
  // along any of `changed`, and along which of them EstimateChildren may give another size.
  virtual bool ArrangementUsesEstimate(const Control& child, Axes changed) const;
  virtual Axes EstimateUsesEstimate(const Control& child, Axes changed) const;
  // Whether ArrangeFloats places `child` (a float of this box); a box that places a float of its own says no.
  virtual bool PlacesFloat(const Control& child) const { return child.GetParent() == this; }
  void ArrangeFloats(const UiRect& inner);
  std::vector<Control*> LaidOutChildren() const;
  void PaintChildren(IRenderContext* context, const UiRect& paint_rect) override;
  // After a child was detached (it is still alive); lists drop their selection of it.
  virtual void OnChildRemoved(Control*, size_t /*former_index*/) {}
  virtual void OnChildAdded(Control*, size_t /*index*/) {}
  // Re-orders children without detaching them (stable sorts of lists).
  std::vector<std::unique_ptr<Control>>& Items() { return items_; }
  void SetScrollShift(int shift) { scroll_shift_ = shift; }
  int GetScrollShift() const { return scroll_shift_; }

 private:
  bool CanAdopt(const Control* control) const;
  // Takes the child at `index` out of the box (the list's bookkeeping done); the caller owns it.
  std::unique_ptr<Control> Detach(size_t index);
  void Dispose(std::unique_ptr<Control> control);

  std::vector<std::unique_ptr<Control>> items_;
  std::vector<std::pair<EventType, EventCallback>> bubbled_handlers_;
  UiMargin padding_;
  int child_margin_ = 0;
  int scroll_shift_ = 0;
  bool mouse_child_ = true;
};

// Integer division rounding towards minus infinity: centring with more content than room stays on the pixel grid
// the same way on both sides of zero.
inline int FloorDiv(long long a, long long b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
inline int ClampCoordinate(long long v) {
  return static_cast<int>(v < -kMaxCoordinate ? -kMaxCoordinate : v > kMaxCoordinate ? kMaxCoordinate : v);
}

}  // namespace ui
