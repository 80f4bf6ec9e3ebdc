// Rows that filter their own pointer events through HandleEvent, as the program's list rows do: whatever an
// override drops never reaches the row's handlers nor its hover look, and its neighbours are not affected.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// A row that drops the event types it is given before the kit sees them.
class FilteringRow : public ListContainerElement {
 public:
  explicit FilteringRow(std::set<EventType> dropped) : dropped_(std::move(dropped)) {}
  void HandleEvent(EventArgs& event) override {
    if (dropped_.count(event.Type)) return;
    ListContainerElement::HandleEvent(event);
  }

 private:
  std::set<EventType> dropped_;
};

struct FilterCase {
  const char* what;
  std::set<EventType> dropped;
  std::vector<std::string> row_sees;  // over the row, within it, then off it onto the plain row below
  bool hot_while_over;
  bool hot_after_leaving;
};

class EventFilterTest : public KitUiTest {};

TEST_F(EventFilterTest, WhatARowDropsNeitherReachesItsHandlersNorItsLook) {
  const FilterCase cases[] = {
      {"a plain row", {}, {"enter", "move", "move", "leave"}, true, false},
      {"a leftover row drops the pointer altogether", {kEventMouseEnter, kEventMouseMove, kEventMouseLeave}, {},
       false, false},
      {"a row that drops moves and leaves stays lit", {kEventMouseMove, kEventMouseLeave}, {"enter"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window window;
    window.LoadSkin(R"(<Window size="200,100" shadowattached="false"><ListBox name="list"/></Window>)");
    auto* list = static_cast<ListBox*>(window.FindControl(L"list"));
    auto* row = new FilteringRow(c.dropped);
    auto* below = new ListContainerElement;
    for (ListContainerElement* r : {static_cast<ListContainerElement*>(row), below}) {
      r->SetFixedHeight(40);
      list->Add(r);
    }
    std::vector<std::string> seen;
    std::vector<std::string> below_sees;
    const std::pair<EventType, const char*> kinds[] = {
        {kEventMouseEnter, "enter"}, {kEventMouseMove, "move"}, {kEventMouseLeave, "leave"}};
    for (const auto& [type, name] : kinds) {
      row->Attach(type, [&seen, name = name](const EventArgs&) {
        seen.push_back(name);
        return true;
      });
      below->Attach(type, [&below_sees, name = name](const EventArgs&) {
        below_sees.push_back(name);
        return true;
      });
    }
    window.ArrangeNow();
    window.InjectMouseMove({20, 10});
    window.InjectMouseMove({30, 20});
    EXPECT_EQ(row->IsHot(), c.hot_while_over);
    window.InjectMouseMove({30, 60});
    EXPECT_EQ(seen, c.row_sees);
    EXPECT_EQ(row->IsHot(), c.hot_after_leaving);
    EXPECT_THAT(below_sees, ::testing::ElementsAre("enter", "move")) << "the next row is entered as usual";
    EXPECT_TRUE(below->IsHot());
  }
}

}  // namespace
}  // namespace ui
