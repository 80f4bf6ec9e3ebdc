// The vertical bar of scrollable lists: where it and its thumb are, what dragging, track presses and the wheel do,
// and that it takes the pointer itself.

#include "kit/ui/scroll_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/ui/list_box.h"
#include "kit/ui/label.h"
#include "kit/ui/linear_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// A list filling a window of 200x100 design units, `rows` rows of 20 each, nothing around it.
std::string ListSkin(int rows, const std::string& list_attributes, const std::string& window_attributes = "") {
  std::string xml = "<Window size=\"200,100\" shadowattached=\"false\" " + window_attributes +
                    "><ListBox name=\"list\" " + list_attributes + ">";
  for (int i = 0; i < rows; ++i) {
    xml += "<ListContainerElement name=\"r" + std::to_string(i) + "\" height=\"20\"/>";
  }
  return xml + "</ListBox></Window>";
}

CPoint CentreOf(const UiRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class ScrollBarTest : public KitUiTest {
 protected:
  ListBox* Load(int scale, int rows, const std::string& list_attributes = "",
                const std::string& window_attributes = "") {
    DpiManager::SetScale(scale);
    window_.LoadSkin(ListSkin(rows, list_attributes, window_attributes));
    auto* list = dynamic_cast<ListBox*>(window_.FindControl(L"list"));
    EXPECT_NE(list, nullptr);
    return list;
  }
  // Press on the thumb's centre, move by dy, release there: what a user's drag sends.
  void DragThumb(ListBox* list, int dy) {
    CPoint from = CentreOf(list->GetScrollBar()->GetThumbRect());
    CPoint to{from.x, from.y + dy};
    window_.InjectMouseMove(from);
    window_.InjectLeftButtonDown(from);
    window_.InjectMouseMove({from.x, from.y + dy / 2});
    window_.InjectMouseMove(to);
    window_.InjectLeftButtonUp(to);
  }
  void Press(CPoint at) {
    window_.InjectMouseMove(at);
    window_.InjectLeftButtonDown(at);
    window_.InjectLeftButtonUp(at);
  }

  Window window_;
};

TEST_F(ScrollBarTest, BarAndThumbGeometry) {
  struct Case {
    const char* why;
    int scale;
    int rows;
    const char* attributes;
    int scroll;
    bool shown;
    UiRect bar;
    UiRect thumb;
    int range;
  };
  const Case cases[] = {
      {"content fits: no bar", 100, 5, "", 0, false, {}, {}, 0},
      {"bar switched off: no bar, range kept", 100, 10, "vscrollbar=\"false\"", 0, false, {}, {}, 100},
      {"half the content shows: half-length thumb at the top", 100, 10, "", 0, true, {192, 0, 200, 100},
       {192, 0, 200, 50}, 100},
      {"scrolled 30 of 100: thumb a share of its 50-pixel travel down", 100, 10, "", 30, true, {192, 0, 200, 100},
       {192, 15, 200, 65}, 100},
      {"scrolled to the end: thumb at the bottom", 100, 10, "", 100, true, {192, 0, 200, 100},
       {192, 50, 200, 100}, 100},
      {"a long list keeps a grabbable thumb", 100, 100, "", 0, true, {192, 0, 200, 100}, {192, 0, 200, 20}, 1900},
      {"a long list at its end", 100, 100, "", 1900, true, {192, 0, 200, 100}, {192, 80, 200, 100}, 1900},
      {"own bar width", 100, 10, "scrollbarwidth=\"4\"", 0, true, {196, 0, 200, 100}, {196, 0, 200, 50}, 100},
      {"150 %: width and rows scaled", 150, 10, "", 0, true, {288, 0, 300, 150}, {288, 0, 300, 75}, 150},
      {"150 %: scrolled 60 of 150", 150, 10, "", 60, true, {288, 0, 300, 150}, {288, 30, 300, 105}, 150},
      {"150 %: scaled minimum thumb", 150, 100, "", 0, true, {288, 0, 300, 150}, {288, 0, 300, 30}, 2850},
      {"150 %: own bar width scaled", 150, 10, "scrollbarwidth=\"4\"", 0, true, {294, 0, 300, 150},
       {294, 0, 300, 75}, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ListBox* list = Load(c.scale, c.rows, c.attributes);
    ASSERT_NE(list, nullptr);
    list->SetScrollPosY(c.scroll);
    EXPECT_EQ(list->GetScrollRangeY(), c.range);
    EXPECT_EQ(list->GetScrollPosY(), c.scroll);
    EXPECT_EQ(list->IsScrollBarShown(), c.shown);
    EXPECT_EQ(list->GetScrollBar()->GetPos(), c.bar);
    EXPECT_EQ(list->GetScrollBar()->GetThumbRect(), c.thumb);
    if (c.shown) {
      // The rows make room for the bar.
      EXPECT_EQ(list->GetItemAt(0)->GetPos().right, c.bar.left);
    }
  }
}

TEST_F(ScrollBarTest, DragPageAndWheelResults) {
  enum class Act { kDrag, kPressAbove, kPressBelow, kWheelOnRows, kWheelOnBar };
  struct Case {
    const char* why;
    int scale;
    int start;
    Act act;
    int amount;  // pixels for a drag, notches for the wheel (negative = towards the user)
    int expected;
  };
  // 10 rows of 20 in 100: range 100 and a 50-pixel thumb travel (150 %: 150 and 75).
  const Case cases[] = {
      {"drag half the travel scrolls half the range", 100, 0, Act::kDrag, 25, 50},
      {"drag back up", 100, 80, Act::kDrag, -30, 20},
      {"drag past the end stops at the end", 100, 0, Act::kDrag, 500, 100},
      {"drag past the top stops at the top", 100, 40, Act::kDrag, -500, 0},
      {"track below the thumb pages down by the viewport", 100, 0, Act::kPressBelow, 0, 100},
      {"track above the thumb pages up by the viewport", 100, 100, Act::kPressAbove, 0, 0},
      {"a page near the end stops at the end", 100, 30, Act::kPressBelow, 0, 100},
      {"one notch down on the rows", 100, 0, Act::kWheelOnRows, -1, 60},
      {"one notch up", 100, 100, Act::kWheelOnRows, 1, 40},
      {"the wheel over the bar scrolls its list", 100, 0, Act::kWheelOnBar, -1, 60},
      {"150 %: drag half the travel", 150, 0, Act::kDrag, 37, 74},
      {"150 %: drag past the end", 150, 0, Act::kDrag, 500, 150},
      {"150 %: page down by the scaled viewport", 150, 0, Act::kPressBelow, 0, 150},
      {"150 %: page up", 150, 150, Act::kPressAbove, 0, 0},
      {"150 %: one notch is 90 pixels", 150, 0, Act::kWheelOnRows, -1, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ListBox* list = Load(c.scale, 10);
    ASSERT_NE(list, nullptr);
    list->SetScrollPosY(c.start);
    ASSERT_EQ(list->GetScrollPosY(), c.start);
    ScrollBar* bar = list->GetScrollBar();
    UiRect track = bar->GetPos();
    switch (c.act) {
      case Act::kDrag: DragThumb(list, c.amount); break;
      case Act::kPressAbove: Press({track.left + 1, track.top + 1}); break;
      case Act::kPressBelow: Press({track.left + 1, track.bottom - 1}); break;
      case Act::kWheelOnRows: window_.InjectMouseWheel({10, 10}, c.amount * 120); break;
      case Act::kWheelOnBar: window_.InjectMouseWheel(CentreOf(track), c.amount * 120); break;
    }
    EXPECT_EQ(list->GetScrollPosY(), c.expected);
    EXPECT_FALSE(bar->IsDragging()) << "the release ends every drag";
  }
}

TEST_F(ScrollBarTest, PressOnTheBarIsNeitherCaptionNorRow) {
  // The caption strip covers the whole list; rows are interactive, the list box itself is not.
  ListBox* list = Load(100, 10, "", "caption=\"0,0,0,100\"");
  ASSERT_NE(list, nullptr);
  int selects = 0;
  list->AttachSelect([&](const EventArgs&) { ++selects; return true; });
  ScrollBar* bar = list->GetScrollBar();
  CPoint on_bar = CentreOf(bar->GetPos());
  EXPECT_EQ(window_.FindControlAt(on_bar), bar);
  Press(on_bar);
  EXPECT_EQ(window_.GetCaptionDragRequests(), 0) << "a press on the bar started a window move";
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(selects, 0);
  EXPECT_EQ(list->GetScrollPosY(), 100) << "the press below the thumb pages";
  Press({10, 10});
  EXPECT_EQ(list->GetCurSel(), 5) << "a press on a row still selects the row shown there";
}

TEST_F(ScrollBarTest, RowsUnderThePointerFollowTheScroll) {
  ListBox* list = Load(100, 10);
  ASSERT_NE(list, nullptr);
  Control* r0 = window_.FindControl(L"r0");
  window_.InjectMouseMove({10, 10});
  ASSERT_EQ(window_.GetHoverControl(), r0);
  // One notch (60) down: the pointer now rests on row 3, without moving.
  window_.InjectMouseWheel({10, 10}, -120);
  EXPECT_EQ(window_.GetHoverControl(), window_.FindControl(L"r3"));
  EXPECT_FALSE(r0->IsHot()) << "the row that scrolled away still looks hovered";
  // A drag moves the rows at once: what lies under a point is what shows there.
  DragThumb(list, 10);  // 10 of 50 travel: 20 more
  EXPECT_EQ(list->GetScrollPosY(), 80);
  EXPECT_EQ(window_.FindControlAt({10, 10}), window_.FindControl(L"r4"));
  list->SetScrollPosY(0);
  EXPECT_EQ(window_.FindControlAt({10, 10}), r0);
}

// However a drag ends, the pointer moving over the bar afterwards, no button held, scrolls nothing; a release that
// went to another window ends it too, and a button that shared the same fate is no longer pushed.
TEST_F(ScrollBarTest, ADragEndsWithItsButtonEvenALostOne) {
  enum class End { kRelease, kReleaseLostElsewhere };
  struct Case {
    const char* why;
    End end;
  };
  const Case cases[] = {
      {"released over the bar", End::kRelease},
      {"the release went to another window", End::kReleaseLostElsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ListBox* list = Load(100, 10);
    ASSERT_NE(list, nullptr);
    ScrollBar* bar = list->GetScrollBar();
    CPoint from = CentreOf(bar->GetThumbRect());
    window_.InjectMouseMove(from);
    window_.InjectLeftButtonDown(from);
    window_.InjectMouseMove({from.x, from.y + 10});
    ASSERT_TRUE(bar->IsDragging());
    ASSERT_EQ(list->GetScrollPosY(), 20);
    if (c.end == End::kRelease) window_.InjectLeftButtonUp({from.x, from.y + 10});
    else window_.InjectLeftButtonLost();
    EXPECT_FALSE(bar->IsDragging());
    window_.InjectMouseMove({from.x, from.y + 30});
    EXPECT_EQ(list->GetScrollPosY(), 20) << "a move with no button held scrolled";
  }
}

TEST_F(ScrollBarTest, ALostReleaseClicksNothing) {
  window_.LoadSkin(
      R"(<Window size="200,100" shadowattached="false"><Button name="b" width="80" height="30"/></Window>)");
  Control* button = window_.FindControl(L"b");
  ASSERT_NE(button, nullptr);
  int clicks = 0;
  button->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  window_.InjectMouseMove({10, 10});
  window_.InjectLeftButtonDown({10, 10});
  ASSERT_TRUE(button->IsPushed());
  window_.InjectLeftButtonLost();
  EXPECT_FALSE(button->IsPushed()) << "the button still looks pressed";
  EXPECT_EQ(clicks, 0) << "a release the window never saw clicked";
  window_.InjectLeftButtonLost();  // nothing held: nothing happens
  EXPECT_EQ(clicks, 0);
}

// Scrolling moves what is laid out and lays out nothing: every row, whatever it holds, ends where a fresh arrange at
// the new position puts it, the list's floats and bar stay, and no row is placed again.
TEST_F(ScrollBarTest, ScrollingMovesTheContentWithoutLayingItOut) {
  class PlacementCountingRow : public ListContainerElement {
   public:
    explicit PlacementCountingRow(int* placements) : placements_(placements) {}
    void SetPos(const UiRect& rect) override {
      ++*placements_;
      ListContainerElement::SetPos(rect);
    }

   private:
    int* placements_;
  };
  window_.LoadSkin(R"(<Window size="200,100" shadowattached="false"><ListBox name="list">
      <Label name="badge" float="true" width="20" height="10" halign="right"/></ListBox></Window>)");
  auto* list = dynamic_cast<ListBox*>(window_.FindControl(L"list"));
  int placements = 0;
  for (int i = 0; i < 50; ++i) {
    auto* row = new PlacementCountingRow(&placements);
    row->SetFixedHeight(20);
    auto* inner = new HBox();
    inner->SetName(L"inner" + std::to_wstring(i));
    inner->SetFixedWidth(50);
    inner->Add(new Label());
    row->Add(inner);
    list->Add(row);
  }
  window_.ArrangeNow();
  const UiRect badge = window_.FindControl(L"badge")->GetPos();
  const UiRect bar = list->GetScrollBar()->GetPos();
  placements = 0;

  window_.InjectMouseWheel(CentreOf(list->GetPos()), -2 * 120);
  window_.InjectMouseWheel(CentreOf(list->GetPos()), 120);
  list->SetScrollPosY(list->GetScrollPosY() + 7);
  EXPECT_EQ(placements, 0) << "a scroll placed rows again";
  EXPECT_EQ(list->GetScrollPosY(), 67);
  std::vector<UiRect> moved;
  for (size_t i = 0; i < list->GetCount(); ++i) moved.push_back(list->GetItemAt(i)->GetPos());
  const UiRect inner_moved = window_.FindControl(L"inner10")->GetPos();
  EXPECT_EQ(window_.FindControl(L"badge")->GetPos(), badge) << "a float stays in the viewport";
  EXPECT_EQ(list->GetScrollBar()->GetPos(), bar);
  // Item 0 is the badge; row 3 (60-80) shows at the viewport's top (67).
  EXPECT_EQ(window_.FindControlAt({150, 5}), list->GetItemAt(4));

  window_.RequestArrange();
  window_.ArrangeNow();
  for (size_t i = 0; i < list->GetCount(); ++i) {
    EXPECT_EQ(list->GetItemAt(i)->GetPos(), moved[i]) << "row " << i;
  }
  EXPECT_EQ(window_.FindControl(L"inner10")->GetPos(), inner_moved);
}

}  // namespace
}  // namespace ui
