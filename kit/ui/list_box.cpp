/*
 * Keeps a list's selection index and its rows' indices right as children are added, removed and
 * sorted. The child hooks set or clear a row's owner, shift cur_sel_ and renumber from the changed
 * place on. SelectItem moves the selected look from the old row to the new one.
 */
#include "kit/ui/list_box.h"

#include <algorithm>

#include "kit/ui/list_container_element.h"

namespace ui {

ListContainerElement* ListBox::RowAt(int index) const {
  // A negative index has no row. This covers -1, which means "no selection".
  if (index < 0) return nullptr;
  return dynamic_cast<ListContainerElement*>(GetItemAt(static_cast<size_t>(index)));
}

bool ListBox::SelectItem(int index, bool fire_event) {
  ListContainerElement* row = RowAt(index);
  if (index != -1 && !row) return false;
  int old = cur_sel_;
  // Selecting the current index again changes nothing and raises no event.
  if (old == index) return true;
  if (ListContainerElement* previous = RowAt(old)) previous->SetSelectedState(false);
  cur_sel_ = index;
  if (row) row->SetSelectedState(true);
  Invalidate();
  if (fire_event) FireEvent(kEventSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

bool ListBox::SortItems(const std::function<int(Control*, Control*)>& compare) {
  if (!compare) return false;
  // The selected row is tracked by pointer, because its index changes with the sort.
  Control* selected = RowAt(cur_sel_);
  auto& items = Items();
  std::stable_sort(items.begin(), items.end(),
                   [&](const std::unique_ptr<Control>& a, const std::unique_ptr<Control>& b) {
                     return compare(a.get(), b.get()) < 0;
                   });
  Renumber();
  cur_sel_ = selected ? GetItemIndex(selected) : -1;
  NeedArrange();
  return true;
}

void ListBox::Arrange() { SetPos(GetPos()); }

void ListBox::OnChildAdded(Control* child, size_t index) {
  if (auto* row = dynamic_cast<ListContainerElement*>(child)) row->SetOwner(this);
  // An insert at or before the selected place pushes the selection down by one.
  if (cur_sel_ >= static_cast<int>(index)) ++cur_sel_;
  Renumber(index);
}

void ListBox::OnChildRemoved(Control* child, size_t former_index) {
  int index = static_cast<int>(former_index);
  // Removing the selected child clears the selection, and removing one before it moves the
  // selection up by one.
  if (index == cur_sel_) cur_sel_ = -1;
  else if (index < cur_sel_) --cur_sel_;
  if (auto* row = dynamic_cast<ListContainerElement*>(child)) {
    row->SetOwner(nullptr);
    row->SetSelectedState(false);
  }
  Renumber(former_index);
}

void ListBox::Renumber(size_t from) {
  for (size_t i = from; i < GetCount(); ++i) {
    if (auto* row = dynamic_cast<ListContainerElement*>(GetItemAt(i))) row->SetIndex(static_cast<int>(i));
  }
}

}  // namespace ui
