/*
 * Reads a grid's `columns` and `itemsize` attributes and lays the laid-out children into equal
 * cells. The setters store the grid shape and call NeedArrange, so each change is applied by the
 * next arrangement. ArrangeChildren finds every cell from the child's index in 64-bit arithmetic
 * and clamps the corners to the coordinate range. EstimateChildren gives the grid's extent from
 * the child count, the column count and the cell size only.
 */
#include "kit/ui/tile_box.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"

namespace ui {

void TileBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"columns") {
    auto v = attr::ParseInt(value);
    // A value that is unreadable or below 1 is reported and the current column count stays.
    if (v && *v >= 1) SetColumns(*v);
    else TraceBadValue(name, value);
  } else if (name == L"itemsize") {
    // Sizes from markup are stored as given, without DPI scaling.
    if (auto v = attr::ParseSizePair(value)) SetItemSize(*v, false);
    else TraceBadValue(name, value);
  } else {
    Box::SetAttribute(name, value);
  }
}

void TileBox::SetColumns(int columns) {
  columns_ = std::max(1, columns);
  NeedArrange();
}

void TileBox::SetItemSize(UiSize size, bool need_dpi_scale) {
  auto scale = [&](int v) {
    // Clamped before scaling, so a negative size becomes 0.
    v = std::clamp(v, 0, kMaxCoordinate);
    return need_dpi_scale ? DpiManager::ScaleInt(v) : v;
  };
  item_size_ = {scale(size.cx), scale(size.cy)};
  NeedArrange();
}

void TileBox::ArrangeChildren(const UiRect& inner) {
  const int gap = GetChildMargin();
  std::vector<Control*> children = LaidOutChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    // With 3 columns, child 4 takes column 1 and row 1, so its left edge is inner.left + (cx +
    // gap).
    long long column = static_cast<long long>(i % static_cast<size_t>(columns_));
    long long row = static_cast<long long>(i / static_cast<size_t>(columns_));
    long long x = inner.left + column * (item_size_.cx + gap);
    long long y = inner.top + row * (item_size_.cy + gap);
    UiRect cell{ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(x + item_size_.cx),
                ClampCoordinate(y + item_size_.cy)};
    // Sized like an overlay child of the cell, but always at the cell's origin.
    Control* child = children[i];
    HorAlign halign = child->GetHorAlign();
    VerAlign valign = child->GetVerAlign();
    PlaceInRect(child, cell);
    // PlaceInRect honours the child's alignment; for any alignment other than left/top the child
    // keeps the size it was given but is moved back to the cell's origin.
    if (halign != HorAlign::kLeft || valign != VerAlign::kTop) {
      UiRect placed = child->GetPos();
      const UiMargin& m = child->GetMargin();
      child->SetPos({cell.left + m.left, cell.top + m.top, cell.left + m.left + placed.Width(),
                     cell.top + m.top + placed.Height()});
    }
  }
}

UiSize TileBox::EstimateChildren(UiSize) {
  long long count = static_cast<long long>(LaidOutChildren().size());
  if (count == 0) return {};
  // With 5 children and 3 columns the grid is 3 cells wide and 2 rows high, so its width is 3*cx +
  // 2*gap. With 2 children the width is 2*cx + gap, not 3 cells.
  long long columns = std::min<long long>(columns_, count);
  long long rows = (count + columns_ - 1) / columns_;
  const int gap = GetChildMargin();
  return {ClampCoordinate(columns * item_size_.cx + (columns - 1) * gap),
          ClampCoordinate(rows * item_size_.cy + (rows - 1) * gap)};
}

}  // namespace ui
