// A list's rows know their own positions, however the list changed: appends, inserts, removals and sorts, with
// children that are no rows among them.

#include "kit/ui/list_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/nbase/message_loop.h"
#include "kit/ui/retired_controls.h"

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


// A row whose deletion takes a while (an icon freed, long texts) and is counted.
class SlowRow : public ListContainerElement {
 public:
  explicit SlowRow(int* deleted) : deleted_(deleted) {}
  ~SlowRow() override {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    ++*deleted_;
  }

 private:
  int* deleted_;
};

// Clearing a list of thousands detaches every row at once but deletes them over several turns of the loop, so the
// turn that clears it stays short; a short list is deleted at once, as before.
TEST(ListBoxClearing, ManyRowsGoAtOnceAndAreDeletedOverLaterTurns) {
  nbase::MessageLoop loop(nbase::LoopContext::kOwn);
  for (const int count : {static_cast<int>(kRetireInTurnsFrom) - 1, 1000}) {
    SCOPED_TRACE(count);
    int deleted = 0;
    ListBox list;
    for (int i = 0; i < count; ++i) list.Add(new SlowRow(&deleted));
    list.SelectItem(0);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCurSel(), -1);
    if (count < static_cast<int>(kRetireInTurnsFrom)) {
      EXPECT_EQ(deleted, count);
      continue;
    }
    EXPECT_EQ(deleted, 0) << "the clearing turn deleted rows";
    std::vector<int> seen;
    ASSERT_TRUE(loop.RunUntil(
        [&] {
          seen.push_back(deleted);
          return deleted == count;
        },
        std::chrono::seconds(30)));
    // Some turn ended with part of the rows deleted.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](int n) { return n > 0 && n < count; }));
  }
}

}  // namespace
}  // namespace ui
