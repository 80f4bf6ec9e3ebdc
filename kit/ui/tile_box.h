#pragma once
// ui::TileBox: a grid of fixed cells. Visible children take the cells in order (column = i mod columns, row =
// i div columns), cells `childmargin` apart; inside its cell a child is sized as if the cell were its parent and
// placed at the cell's origin plus its left/top margins.

#include "kit/ui/box.h"

namespace ui {

class TileBox : public Box {
 public:
  std::wstring GetType() const override { return L"TileBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetColumns() const { return columns_; }
  void SetColumns(int columns);
  UiSize GetItemSize() const { return item_size_; }
  void SetItemSize(UiSize size, bool need_dpi_scale = true);

 protected:
  void ArrangeChildren(const UiRect& inner) override;
  UiSize EstimateChildren(UiSize available) override;
  // The grid's size comes from its cells, never from what the children would like.
  Axes EstimateUsesEstimate(const Control&, Axes) const override { return {}; }

 private:
  int columns_ = 1;
  UiSize item_size_;
};

}  // namespace ui
