/*
 * Keeps one page visible. cur_sel_ is the index of the shown page, and ApplyVisibility rewrites
 * every page's visibility from it after each selection, selectedid, add or remove, so a page's own
 * visible setting does not survive.
 */
#include "kit/ui/tab_box.h"

#include "kit/ui/attribute_parsers.h"

namespace ui {

void TabBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selectedid") {
    auto v = attr::ParseInt(value);
    // A number beyond the page count is accepted; until that many pages exist, every page is
    // hidden.
    if (v && *v >= 0) {
      cur_sel_ = *v;
      ApplyVisibility();
    } else {
      TraceBadValue(name, value);
    }
  } else {
    Box::SetAttribute(name, value);
  }
}

bool TabBox::SelectItem(int index, bool fire_event) {
  if (index < 0 || static_cast<size_t>(index) >= GetCount()) return false;
  int old = cur_sel_;
  cur_sel_ = index;
  ApplyVisibility();
  // The event fires only on a real change and carries the new index and the old one.
  if (fire_event && old != index) FireEvent(kEventSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

bool TabBox::SelectItem(const std::wstring& page_name, bool fire_event) {
  for (size_t i = 0; i < GetCount(); ++i) {
    if (GetItemAt(i)->GetName() == page_name) return SelectItem(static_cast<int>(i), fire_event);
  }
  return false;
}

void TabBox::OnChildAdded(Control*, size_t index) {
  // Shifts only when the page at cur_sel_ existed before the insert, so pages appended after
  // selectedid leave it on the page it names.
  if (static_cast<int>(index) <= cur_sel_ && static_cast<size_t>(cur_sel_) + 1 < GetCount()) {
    // A page inserted before the selected one shifts it; the selection follows the page, not the number.
    ++cur_sel_;
  }
  ApplyVisibility();
}

void TabBox::OnChildRemoved(Control*, size_t former_index) {
  if (static_cast<int>(former_index) < cur_sel_) --cur_sel_;
  ApplyVisibility();
}

void TabBox::ApplyVisibility() {
  for (size_t i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(static_cast<int>(i) == cur_sel_);
}

}  // namespace ui
