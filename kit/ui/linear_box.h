#pragma once
// HBox and VBox: children packed one after another along the main axis (x for HBox, y for VBox), in document
// order, `childmargin` apart. Fixed and auto children take their size; the room left is shared by the stretch
// children (each ⌊room / n⌋, the last one also gets the leftover pixels, then min/max clamp without
// redistribution). On the cross axis a child is fixed, auto, or stretched to the inner size less its margins, and
// placed by its cross alignment. Children larger than the box keep their size and run past it (clipped when
// painted); the main-axis alignment of a child is ignored: spacers centre things.

#include "kit/ui/box.h"

namespace ui {

class LinearBox : public Box {
 public:
  explicit LinearBox(bool horizontal) : horizontal_(horizontal) {}

 protected:
  void ArrangeChildren(const UiRect& inner) override;
  UiSize EstimateChildren(UiSize available) override;
  // Lays out along an unbounded main axis (scrolling content): stretch main sizes count as estimates. Returns the
  // content's extent along the main axis.
  int ArrangeLine(const UiRect& inner, bool unbounded_main);
  bool ArrangementUsesEstimate(const Control& child, Axes changed) const override {
    return LineUsesEstimate(child, changed, false);
  }
  // Whether ArrangeLine asks `child` for its estimate along any of `changed`.
  bool LineUsesEstimate(const Control& child, Axes changed, bool unbounded_main) const;

 private:
  bool horizontal_;
};

class HBox : public LinearBox {
 public:
  HBox() : LinearBox(true) {}
  std::wstring GetType() const override { return L"HBox"; }
};

class VBox : public LinearBox {
 public:
  VBox() : LinearBox(false) {}
  std::wstring GetType() const override { return L"VBox"; }
};

}  // namespace ui
