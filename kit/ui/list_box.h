#pragma once
// A vertical, scrollable list of rows. Rows (ListContainerElement) know their index: an add or a remove renumbers
// the rows from its place on (an append numbers only the new row), a sort renumbers all; other children (a plain VBox, say) are laid out like rows but never selected. A user selection
// raises select on the list with wParam the new index and lParam the old one; SelectItem raises it only when asked.

#include <functional>

#include "kit/ui/scrollable_box.h"

namespace ui {

class ListContainerElement;

class ListBox : public ScrollableBox {
 public:
  std::wstring GetType() const override { return L"ListBox"; }

  int GetCurSel() const { return cur_sel_; }
  // -1 clears the selection. False for an index that is not a row.
  bool SelectItem(int index, bool fire_event = false);
  // compare(a, b) < 0 puts a before b; stable, so rows that compare equal keep their order.
  bool SortItems(const std::function<int(Control*, Control*)>& compare);
  // Lays the list out at once with its current rect (rows added since the last arrange get their rects).
  void Arrange();

 protected:
  void OnChildAdded(Control* child, size_t index) override;
  void OnChildRemoved(Control* child, size_t former_index) override;

 private:
  // Gives every row from position `from` on its position.
  void Renumber(size_t from = 0);
  ListContainerElement* RowAt(int index) const;

  int cur_sel_ = -1;
};

}  // namespace ui
