// A list's rows know their own positions, however the list changed: appends, inserts, removals and sorts, with
// children that are no rows among them.

#include "kit/ui/list_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/ui/linear_box.h"
#include "kit/ui/list_container_element.h"

namespace ui {
namespace {

ListContainerElement* NewRow(const std::wstring& name) {
  auto* row = new ListContainerElement;
  row->SetName(name);
  return row;
}

// Every row's index against its place; a child that is no row is left unnumbered but still counts as a place.
void ExpectNumbered(const ListBox& list, const std::string& step) {
  for (size_t i = 0; i < list.GetCount(); ++i) {
    if (const auto* row = dynamic_cast<const ListContainerElement*>(list.GetItemAt(i))) {
      EXPECT_EQ(row->GetIndex(), static_cast<int>(i)) << step << ": row at " << i;
    }
  }
}

TEST(ListBoxNumbering, RowsKnowTheirPlacesAfterEveryChange) {
  struct Step {
    std::string what;
    std::function<void(ListBox&)> change;
  };
  const std::vector<Step> steps = {
      {"appends", [](ListBox& l) { for (int i = 0; i < 4; ++i) l.Add(NewRow(L"a" + std::to_wstring(i))); }},
      {"insert at the front", [](ListBox& l) { l.AddAt(NewRow(L"front"), 0); }},
      {"insert in the middle", [](ListBox& l) { l.AddAt(NewRow(L"middle"), 3); }},
      {"a child that is no row", [](ListBox& l) { l.AddAt(new VBox, 2); }},
      {"append after it", [](ListBox& l) { l.Add(NewRow(L"last")); }},
      {"remove the first", [](ListBox& l) { l.RemoveAt(0); }},
      {"remove in the middle", [](ListBox& l) { l.RemoveAt(3); }},
      {"remove the last", [](ListBox& l) { l.RemoveAt(l.GetCount() - 1); }},
      {"sort by name, descending",
       [](ListBox& l) { l.SortItems([](Control* a, Control* b) { return b->GetName().compare(a->GetName()); }); }},
      {"insert after the sort", [](ListBox& l) { l.AddAt(NewRow(L"late"), 1); }},
  };
  ListBox list;
  for (const Step& step : steps) {
    step.change(list);
    ExpectNumbered(list, step.what);
  }
  EXPECT_EQ(list.GetCount(), 6u);
}

TEST(ListBoxNumbering, TheSelectionFollowsItsRowThroughInsertsAndRemovals) {
  ListBox list;
  for (int i = 0; i < 5; ++i) list.Add(NewRow(std::to_wstring(i)));
  ASSERT_TRUE(list.SelectItem(2));
  list.AddAt(NewRow(L"front"), 0);
  EXPECT_EQ(list.GetCurSel(), 3);
  list.RemoveAt(1);
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.GetItemAt(2)->GetName(), L"2");
  EXPECT_TRUE(static_cast<ListContainerElement*>(list.GetItemAt(2))->IsSelected());
  list.RemoveAt(2);
  EXPECT_EQ(list.GetCurSel(), -1);
  ExpectNumbered(list, "after removing the selected row");
}

}  // namespace
}  // namespace ui
