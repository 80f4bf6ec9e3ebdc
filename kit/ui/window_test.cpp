// Input through a window: hit testing, the order of control events, selection, focus and deferred removal.

#include "kit/ui/window.h"

#include <gmock/gmock.h>
#include <set>
#include <gtest/gtest.h>

#include "kit/ui/button.h"
#include "kit/ui/check_box.h"
#include "kit/ui/combo.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/option.h"
#include "kit/ui/ui_test_support.h"

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each event type the short name used in the log strings the tests compare. Any type not
// listed logs as "other", so a test that records another type must add a case here first.
std::string EventName(EventType type) {
  switch (type) {
    case kEventMouseEnter: return "enter";
    case kEventMouseLeave: return "leave";
    case kEventMouseMove: return "move";
    case kEventMouseButtonDown: return "down";
    case kEventMouseButtonUp: return "up";
    case kEventMouseDoubleClick: return "dblclick";
    case kEventMouseRightButtonDown: return "rdown";
    case kEventMouseRightButtonUp: return "rup";
    case kEventMouseWheel: return "wheel";
    case kEventKeyDown: return "keydown";
    case kEventChar: return "char";
    case kEventSetFocus: return "setfocus";
    case kEventKillFocus: return "killfocus";
    case kEventClick: return "click";
    case kEventSelect: return "select";
    case kEventUnSelect: return "unselect";
    default: return "other";
  }
}

// Converts each wide character to a char one by one, so only ASCII names come out as written. It
// is used for log entries and failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A form-like window that records the messages it gets and may consume some of them.
class RecordingWindow : public Window {
 public:
  // Records every message before deciding on it, so a test can see messages the form consumes. A
  // message in `consumed` returns 1 and never reaches Window::HandleMessage; that is how the tests
  // show a form swallowing a caption press or right-button input.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    if (consumed.count(message)) return 1;
    return Window::HandleMessage(message, wParam, lParam);
  }
  // Every message the form received, in arrival order. The base may turn one injected input into
  // several, as right-button-up followed by WM_CONTEXTMENU shows.
  std::vector<UINT> messages;
  // Message ids this form answers itself, so the base handler never sees them.
  std::set<UINT> consumed;
};

class WindowInputTest : public KitUiTest {
 protected:
  // Wraps the body in a 300 by 200 window with shadowattached off. The hit-test table relies on
  // content starting at client (0,0) with this setup. `window_attributes`, such as a caption
  // strip, are spliced in before the closing '>'.
  void Load(const std::string& body, const std::string& window_attributes = "") {
    window_.LoadSkin("<Window size=\"300,200\" shadowattached=\"false\" " + window_attributes + ">" + body +
                     "</Window>");
  }
  // Reports a missing name as a non-fatal failure but still returns nullptr. Callers that
  // dereference the result use it only for names their skin defines.
  Control* Find(const wchar_t* name) {
    Control* c = window_.FindControl(name);
    EXPECT_NE(c, nullptr) << Narrow(name);
    return c;
  }
  // Uses the rect of the last arrange, which LoadSkin has already made. Integer halves: a rect
  // spanning 0..100 by 0..20 gives (50,10).
  CPoint Centre(const wchar_t* name) {
    UiRect r = Find(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Moves first so hover is set before the press, as a real pointer would. Down and up land on the
  // same point, so the release finds the pressed control and a click is raised.
  void Click(CPoint p) {
    window_.InjectMouseMove(p);
    window_.InjectLeftButtonDown(p);
    window_.InjectLeftButtonUp(p);
  }
  void Click(const wchar_t* name) { Click(Centre(name)); }
  // Logs "name:event" for the control's own events of these types.
  void Record(const wchar_t* name, std::initializer_list<EventType> types) {
    Control* c = Find(name);
    for (EventType type : types) {
      c->Attach(type, [this, type](const EventArgs& e) {
        log_.push_back(Narrow(e.pSender->GetName()) + ":" + EventName(type));
        return true;
      });
    }
  }
  // Logs "root<-sender:event" for events bubbling to the root.
  void RecordBubbled(std::initializer_list<EventType> types, bool go_on = true) {
    // Each handler returns `go_on`; passing false would make the root the last stop for those
    // events.
    for (EventType type : types) {
      window_.GetRoot()->AttachBubbledEvent(type, [this, type, go_on](const EventArgs& e) {
        // Lists and combos say which item was selected and which was before.
        bool indexed = type == kEventSelect && (e.pSender->GetType() == L"ListBox" || e.pSender->GetType() == L"Combo");
        std::string indices = "(" + std::to_string(e.wParam) + "," + std::to_string(e.lParam) + ")";
        log_.push_back("root<-" + Narrow(e.pSender->GetName()) + ":" + EventName(type) + (indexed ? indices : ""));
        return go_on;
      });
    }
  }

  RecordingWindow window_;
  std::vector<std::string> log_;
};

TEST_F(WindowInputTest, HitTesting) {
  // Rows of the root VBox: strip y 0-30, tab 30-74, list 74-134, stack 134-174, clip 174-194, deaf 194-214 (the
  // window ends at 200).
  Load(R"(<VBox name="root">
      <HBox name="strip" height="30"><Label name="title" width="100" text="t"/><Control name="gap"/>
        <Button name="closebtn" width="20" height="20"/></HBox>
      <Box name="tab" width="130" height="44"><Option name="opt_update" width="stretch" height="stretch" group="main_tab"/>
        <Label name="badge" float="true" width="16" height="16" halign="right" valign="center" margin="0,0,12,0" mouse="false"/></Box>
      <ListBox name="list" height="60"><ListContainerElement name="row" height="60">
          <HBox name="box_soft" mouse="false"><Control name="soft_image" width="40" height="40" mouse="false"/>
            <Button name="btn_install" width="56" height="20" valign="center"/></HBox></ListContainerElement></ListBox>
      <Box name="stack" height="40"><Button name="under" width="100" height="40"/><Button name="over" width="50" height="40" enabled="false"/>
        <Button name="ghost" width="20" height="40" alpha="0" halign="right"/><Button name="hidden" width="300" height="40" visible="false"/>
        <Label name="floating" float="true" width="10" height="10" halign="center" valign="center"/></Box>
      <HBox name="clip" width="50" height="20"><Button name="overflow" width="120" height="20"/></HBox>
      <HBox name="deaf" height="20" mousechild="false"><Button name="unreachable" width="40" height="20"/></HBox>
    </VBox>)",
       R"(caption="0,0,0,30")");
  // Traced examples: the badge is right-aligned 16 wide with a right margin of 12 in the 130-wide
  // tab, so it covers x 102-118 and y 44-60; (110,52) lies on it. btn_install sits at x 40-96 and
  // y 94-114. The stack's children share its origin at y 134, so "over" (x 0-50) lies on "under"
  // (0-100). "ghost" spans 280-300, and "floating" spans 145-155 by 149-159. "clip" is only 50
  // wide, so (100,184) falls to the root.
  const std::pair<CPoint, const wchar_t*> cases[] = {
      {{50, 10}, L"title"},          // in the strip, a label
      {{290, 10}, L"closebtn"},      // the frame button in the strip
      {{110, 52}, L"opt_update"},    // under the mouse-off badge, the option takes it
      {{10, 52}, L"opt_update"},
      {{20, 90}, L"row"},            // a mouse-off box and picture pass the row the pointer
      {{60, 100}, L"btn_install"},   // ...but not their mouse-enabled children
      {{25, 154}, L"over"},          // disabled, still the target: nothing below it is reached
      {{75, 154}, L"under"},
      {{290, 154}, L"ghost"},        // alpha 0 is still hit
      {{150, 154}, L"floating"},     // a later float lies over its siblings
      {{200, 154}, L"stack"},        // the hidden child is not hit
      {{40, 184}, L"overflow"},
      {{100, 184}, L"root"},         // the part of the child past its box is clipped away
      {{20, 197}, L"deaf"},          // a box whose children take no pointer takes it itself
      {{20, 205}, nullptr},          // past the window's content
      {{-1, 10}, nullptr},
  };
  // The point is streamed on failure so a broken case can be told apart from the others.
  for (const auto& [point, expected] : cases) {
    Control* hit = window_.FindControlAt(point);
    EXPECT_EQ(hit ? Narrow(hit->GetName()) : "none", expected ? Narrow(expected) : "none")
        << point.x << "," << point.y;
  }
}

// With caption="0,0,0,30" the top 30 pixels are the caption strip. Presses on the label and the
// spacer become WM_NCLBUTTONDOWN. Presses on the button, the ButtonBox whose label is mouse-off,
// and the body stay client presses.
TEST_F(WindowInputTest, CaptionPressesGoToTheFrameOthersToTheClient) {
  Load(R"(<VBox><HBox height="30"><Label name="title" width="100" text="t"/><Control name="spacer"/>
      <ButtonBox name="edit_search_def" width="40"><Label name="lbl_search" text="s" mouse="false"/></ButtonBox>
      <Button name="btn_menu" width="20" height="20"/></HBox><Control name="body"/></VBox>)",
       R"(caption="0,0,0,30")");
  const std::pair<const wchar_t*, UINT> cases[] = {{L"title", WM_NCLBUTTONDOWN},
                                                   {L"spacer", WM_NCLBUTTONDOWN},
                                                   {L"btn_menu", WM_LBUTTONDOWN},
                                                   {L"edit_search_def", WM_LBUTTONDOWN},
                                                   {L"body", WM_LBUTTONDOWN}};
  for (const auto& [name, expected] : cases) {
    window_.messages.clear();
    window_.InjectLeftButtonDown(Centre(name));
    window_.InjectLeftButtonUp(Centre(name));
    // Only the first message of each press is checked; the button-up that follows is ignored.
    EXPECT_EQ(window_.messages.front(), expected) << Narrow(name);
  }
  // One drag request each for "title" and "spacer"; the other three presses add none.
  EXPECT_EQ(window_.GetCaptionDragRequests(), 2);
  window_.consumed.insert(WM_NCLBUTTONDOWN);
  window_.InjectLeftButtonDown(Centre(L"title"));
  EXPECT_EQ(window_.GetCaptionDragRequests(), 2) << "a consumed caption press starts no move";
}

TEST_F(WindowInputTest, ClickBubblesUntilAHandlerStops) {
  Load(R"(<VBox name="root"><HBox name="bar"><Button height="20" name="btn" width="50"/></HBox></VBox>)");
  Record(L"btn", {kEventMouseButtonDown, kEventMouseButtonUp, kEventClick});
  // Returns true, so the click goes on from "bar" to the root, as the first expectation shows.
  static_cast<Box*>(Find(L"bar"))->AttachBubbledEvent(kEventClick, [this](const EventArgs& e) {
    log_.push_back("bar<-" + Narrow(e.pSender->GetName()) + ":click");
    return true;
  });
  RecordBubbled({kEventClick, kEventMouseButtonDown});
  Click(L"btn");
  // The root's bubbled button-down handler never logs here; in these expectations only the
  // button's own handler hears the press.
  EXPECT_THAT(log_, ElementsAre("btn:down", "btn:up", "btn:click", "bar<-btn:click", "root<-btn:click"));

  log_.clear();
  // This handler returns false and, going by the log, runs after the recording handler. "btn"
  // still logs its click, but neither "bar" nor the root hears it.
  Find(L"btn")->AttachClick([](const EventArgs&) { return false; });
  Click(L"btn");
  EXPECT_THAT(log_, ElementsAre("btn:down", "btn:up", "btn:click"));

  log_.clear();
  window_.InjectLeftButtonDown(Centre(L"btn"));
  // (299,199) lies outside the 50 by 20 button. The button still gets its button-up because it had
  // the press, but no click is raised.
  window_.InjectLeftButtonUp({299, 199});
  EXPECT_THAT(log_, ElementsAre("btn:down", "btn:up")) << "released elsewhere: no click";
}

// Clicks on controls named closebtn and minbtn still close (with kCloseByFrameButton) and
// minimize, even though every handler returns false.
TEST_F(WindowInputTest, FrameButtonsActWhateverTheHandlersSaid) {
  Load(R"(<VBox><Button height="20" name="closebtn" width="20"/><Button height="20" name="minbtn" width="20"/>
      <Button height="20" name="closebtn_disabled" width="20"/></VBox>)");
  Find(L"closebtn")->AttachClick([](const EventArgs&) { return false; });
  window_.GetRoot()->AttachBubbledEvent(kEventClick, [](const EventArgs&) { return false; });
  Click(L"closebtn");
  EXPECT_EQ(window_.GetCloseRequests(), 1);
  EXPECT_EQ(window_.GetLastCloseCode(), kCloseByFrameButton);
  Click(L"minbtn");
  EXPECT_EQ(window_.GetMinimizeRequests(), 1);
  // Once the close button is disabled, its click requests nothing.
  Find(L"closebtn")->SetEnabled(false);
  Click(L"closebtn");
  EXPECT_EQ(window_.GetCloseRequests(), 1) << "a disabled frame button does nothing";
}

TEST_F(WindowInputTest, OptionGroupsAndCheckBoxes) {
  Load(R"(<VBox name="root">
      <Option width="100" name="tab_a" height="20" group="tabs" selected="true"/><Option width="100" name="tab_b" height="20" group="tabs"/>
      <Option width="100" name="other_group" height="20" group="filters" selected="true"/>
      <CheckBox width="100" name="chk" height="20"/><CheckBox width="100" name="chk_grouped" height="20" group="tabs"/></VBox>)");
  // Selecting an option in a group unselects the previously selected one first. Clicking an option
  // that is already selected raises only its click. A CheckBox toggles each time, and its `group`
  // attribute unselects nothing.
  RecordBubbled({kEventSelect, kEventUnSelect, kEventClick});
  struct Step {
    const wchar_t* click;
    std::vector<std::string> events;
  } const script[] = {
      {L"tab_b", {"root<-tab_a:unselect", "root<-tab_b:select", "root<-tab_b:click"}},
      {L"tab_b", {"root<-tab_b:click"}},
      {L"tab_a", {"root<-tab_b:unselect", "root<-tab_a:select", "root<-tab_a:click"}},
      {L"chk", {"root<-chk:select", "root<-chk:click"}},
      {L"chk", {"root<-chk:unselect", "root<-chk:click"}},
      {L"chk_grouped", {"root<-chk_grouped:select", "root<-chk_grouped:click"}},
  };
  for (const auto& step : script) {
    log_.clear();
    Click(step.click);
    EXPECT_EQ(log_, step.events) << Narrow(step.click);
  }
  auto* a = static_cast<Option*>(Find(L"tab_a"));
  auto* b = static_cast<Option*>(Find(L"tab_b"));
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(static_cast<Option*>(Find(L"other_group"))->IsSelected());
  EXPECT_TRUE(static_cast<Option*>(Find(L"chk_grouped"))->IsSelected()) << "check boxes have no group";

  log_.clear();
  // With a second argument of false, selecting raises no events but still unselects "tab_a" in the
  // same group. Passing true raises unselect and then select.
  b->Selected(true, false);
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_FALSE(a->IsSelected());
  a->Selected(true, true);
  EXPECT_THAT(log_, ElementsAre("root<-tab_b:unselect", "root<-tab_a:select"));

  log_.clear();
  // A disabled option ignores the click entirely: no events, and the selection stays on "tab_a".
  b->SetEnabled(false);
  Click(L"tab_b");
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_TRUE(a->IsSelected());
}

TEST_F(WindowInputTest, ARowRemovedInItsOwnClickIsDeletedAfterTheDispatch) {
  Load(R"(<ListBox name="list"/>)");
  auto* list = static_cast<ListBox*>(Find(L"list"));
  // Each row lays out a 100-wide label followed by a 20-wide delete button. An offset of +110, +10
  // from a row's corner lands on its button.
  skin_files_[L"row.xml"] = R"(<Window><ListContainerElement height="40"><HBox>
      <Label name="label" width="100"/><Button name="btn_del" width="20" height="20"/></HBox></ListContainerElement></Window>)";
  std::vector<std::weak_ptr<nbase::WeakFlag>> alive;
  for (int i = 0; i < 3; ++i) {
    auto* row = new ListContainerElement;
    list->Add(row);
    GlobalManager::FillBoxWithCache(row, L"row.xml");
    row->SetName(std::to_wstring(i));
    alive.push_back(row->GetWeakFlag());
    // `alive` is captured by reference and `i` by value, so each handler checks its own row's
    // flag.
    row->FindSubControl(L"btn_del")->AttachClick([this, list, row, &alive, i](const EventArgs&) {
      list->Remove(row);
      // The removed row must outlive its own click, because the dispatch still runs through it.
      // The row is only deleted when the outermost dispatch ends.
      EXPECT_FALSE(alive[i].expired()) << "still alive while its click is dispatched";
      EXPECT_EQ(window_.GetHoverControl(), nullptr) << "a detached control is no longer hovered";
      return true;
    });
  }
  RecordBubbled({kEventClick});
  window_.ArrangeNow();
  CPoint button = {list->GetItemAt(0)->GetPos().left + 110, list->GetItemAt(0)->GetPos().top + 10};
  Click(button);
  // The outermost dispatch has ended, so the deferred row is deleted by now.
  EXPECT_TRUE(alive[0].expired());
  EXPECT_THAT(log_, IsEmpty()) << "a removed control's click bubbles nowhere";
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(window_.FindControl(L"0"), nullptr);
  auto* row1 = static_cast<ListContainerElement*>(list->GetItemAt(0));
  // The remaining rows are reindexed from 0. After an arrange, the old second row sits at the top.
  EXPECT_EQ(row1->GetIndex(), 0);
  static_cast<Label*>(row1->FindSubControl(L"label"))->SetText(L"still works");
  window_.ArrangeNow();
  EXPECT_EQ(row1->GetPos().top, 0);
  // (5,5) lies on the label of the reindexed row, which shows hit testing works on it after the
  // removal.
  window_.InjectMouseMove({5, 5});
  EXPECT_EQ(window_.GetHoverControl(), row1->FindSubControl(L"label"));
}

// The "box" and "name" controls are mouse-off, so a point on the label targets the row. Enter
// events go outermost first and leave events go deepest first, and only for the part of the
// ancestor chain that changed.
TEST_F(WindowInputTest, EnterAndLeaveFollowTheAncestorChain) {
  Load(R"(<VBox name="root"><ListBox name="list"><ListContainerElement name="row" height="60"><HBox name="box" mouse="false">
      <Label name="name" width="100" mouse="false"/><Button name="btn_showtip" width="40" height="20"/></HBox>
      </ListContainerElement></ListBox></VBox>)");
  for (const wchar_t* name : {L"root", L"list", L"row", L"box", L"btn_showtip"}) {
    Record(name, {kEventMouseEnter, kEventMouseLeave});
  }
  window_.InjectMouseMove({10, 10});
  EXPECT_THAT(log_, ElementsAre("root:enter", "list:enter", "row:enter")) << "the mouse-off box passes to the row";
  log_.clear();
  // The button spans x 100-140. "box" is entered as its ancestor even though "box" itself takes no
  // pointer.
  window_.InjectMouseMove({110, 10});
  EXPECT_THAT(log_, ElementsAre("box:enter", "btn_showtip:enter")) << "the row stays entered over its button";
  log_.clear();
  // (200,100) is below the 60-tall row, so only the list and the root stay entered.
  window_.InjectMouseMove({200, 100});
  EXPECT_THAT(log_, ElementsAre("btn_showtip:leave", "box:leave", "row:leave"));
  log_.clear();
  window_.InjectMouseMove({110, 10});
  window_.InjectMouseLeave();
  EXPECT_THAT(log_, ElementsAre("row:enter", "box:enter", "btn_showtip:enter", "btn_showtip:leave", "box:leave",
                                "row:leave", "list:leave", "root:leave"));
  EXPECT_FALSE(Find(L"row")->IsHot());
}

TEST_F(WindowInputTest, MovesReachTheEnclosingRowWithItsIndex) {
  Load(R"(<ListBox name="list"/>)");
  auto* list = static_cast<ListBox*>(Find(L"list"));
  std::vector<int> hovered;
  // Each 30-tall row spans y 30i to 30i+30, with a 20 by 20 button at its left edge.
  for (int i = 0; i < 3; ++i) {
    auto* row = new ListContainerElement;
    row->SetFixedHeight(30);
    auto* button = new Button;
    button->SetFixedWidth(20);
    button->SetFixedHeight(20);
    row->Add(button);
    row->Attach(kEventMouseMove, [row, &hovered](const EventArgs&) {
      hovered.push_back(row->GetIndex());
      return true;
    });
    list->Add(row);
  }
  window_.ArrangeNow();
  // x 100 is past the 20-wide button, so row 2 itself is the target. The next two points fall on
  // buttons, and the row's own move handler still hears them.
  window_.InjectMouseMove({100, 75});  // on row 2 itself
  window_.InjectMouseMove({5, 65});    // on row 2's button
  window_.InjectMouseMove({5, 35});    // on row 1's button
  EXPECT_THAT(hovered, ElementsAre(2, 2, 1));
}

TEST_F(WindowInputTest, DoubleClickFollowsTheFirstClick) {
  Load(R"(<VBox><Button width="100" name="btn" height="20"/></VBox>)");
  Record(L"btn", {kEventMouseButtonDown, kEventMouseButtonUp, kEventClick, kEventMouseDoubleClick});
  CPoint p = Centre(L"btn");
  window_.InjectLeftButtonDown(p);
  window_.InjectLeftButtonUp(p);
  // The double-click that follows a click raises dblclick. Going by the log, the button-up after
  // it raises neither "up" nor a second click.
  window_.InjectLeftDoubleClick(p);
  window_.InjectLeftButtonUp(p);
  EXPECT_THAT(log_, ElementsAre("btn:down", "btn:up", "btn:click", "btn:dblclick"));
}

TEST_F(WindowInputTest, RightButtonEventsUnlessTheFormConsumesThem) {
  Load(R"(<VBox><Button width="100" name="btn" height="20"/></VBox>)");
  Record(L"btn", {kEventMouseRightButtonDown, kEventMouseRightButtonUp, kEventClick});
  window_.InjectRightButtonDown(Centre(L"btn"));
  window_.InjectRightButtonUp(Centre(L"btn"));
  EXPECT_THAT(log_, ElementsAre("btn:rdown", "btn:rup"));
  // The base follows WM_RBUTTONUP with WM_CONTEXTMENU. Right presses raise rdown and rup on the
  // button, never a click.
  EXPECT_THAT(window_.messages, ElementsAre(WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU));

  log_.clear();
  window_.consumed = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU};
  window_.InjectRightButtonDown(Centre(L"btn"));
  window_.InjectRightButtonUp(Centre(L"btn"));
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(WindowInputTest, ListSelectsOnTheRowNotOnItsButton) {
  Load(R"(<VBox name="root"><ListBox name="list"/></VBox>)");
  auto* list = static_cast<ListBox*>(Find(L"list"));
  for (int i = 0; i < 2; ++i) {
    auto* row = new ListContainerElement;
    row->SetName(L"row" + std::to_wstring(i));
    row->SetFixedHeight(30);
    auto* button = new Button;
    button->SetName(L"install" + std::to_wstring(i));
    button->SetFixedWidth(20);
    button->SetFixedHeight(20);
    row->Add(button);
    list->Add(row);
  }
  RecordBubbled({kEventClick, kEventSelect});
  EXPECT_TRUE(list->SelectItem(0));
  EXPECT_THAT(log_, IsEmpty()) << "SelectItem raises nothing unless asked";
  window_.ArrangeNow();
  // Row 1 spans y 30-60, and x 100 is past its 20-wide button. The row's click comes first, then
  // the list's select with the new index 1 and the previous index 0.
  Click({100, 45});
  EXPECT_THAT(log_, ElementsAre("root<-row1:click", "root<-list:select(1,0)"));
  EXPECT_EQ(list->GetCurSel(), 1);
  log_.clear();
  // A click on the row's button raises only the button's click; the selection stays on row 1.
  Click({5, 15});
  EXPECT_THAT(log_, ElementsAre("root<-install0:click"));
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_FALSE(static_cast<ListContainerElement*>(list->GetItemAt(0))->IsSelected());
  EXPECT_TRUE(static_cast<ListContainerElement*>(list->GetItemAt(1))->IsSelected());

  // Selection follows its row through removals and sorts.
  list->AddAt(new ListContainerElement, 0);
  // Inserting at index 0 shifts the selected row from index 1 to 2.
  EXPECT_EQ(list->GetCurSel(), 2);
  list->SortItems([](Control* a, Control* b) { return static_cast<int>(b->GetName().size()) - static_cast<int>(a->GetName().size()); });
  // The new row has no name, so the comparator ranks it apart from "row0" and "row1". The
  // expectations place row1, still selected, at index 1.
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(list->GetItemAt(1)->GetName(), L"row1");
  list->Remove(list->GetItemAt(1));
  // Removing the selected row leaves no selection.
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(WindowInputTest, ComboChoiceSelectsWithIndicesSetUpStaysSilent) {
  Load(R"(<VBox name="root"><Combo name="combo_uninstall_sort" width="110" height="30"/></VBox>)");
  auto* combo = static_cast<Combo*>(Find(L"combo_uninstall_sort"));
  std::vector<Combo*> opened;
  // The opener hook records opens instead of showing a pop-up. It is static, so the test resets it
  // at the end to keep it out of other tests.
  Combo::SetDropDownOpener([&](Combo* c) { opened.push_back(c); });
  for (const wchar_t* text : {L"按名称", L"按大小", L"按日期"}) {
    auto* item = new ListContainerElement;
    item->SetText(text);
    item->SetFixedHeight(30);
    combo->Add(item);
  }
  RecordBubbled({kEventSelect, kEventClick});
  EXPECT_TRUE(combo->SelectItem(0));
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(combo->GetText(), L"按名称");
  Click(L"combo_uninstall_sort");
  EXPECT_THAT(opened, ElementsAre(combo));
  EXPECT_TRUE(combo->IsDropDownOpen());
  // The drop box takes the combo's width of 110 and the item heights summed: 3 × 30 = 90.
  EXPECT_EQ(combo->GetDropBoxSize(), (UiSize{110, 90}));
  combo->OnDropDownChoice(2);
  EXPECT_THAT(log_, ElementsAre("root<-combo_uninstall_sort:select(2,0)"));
  EXPECT_FALSE(combo->IsDropDownOpen());
  EXPECT_EQ(combo->GetText(), L"按日期");
  EXPECT_EQ(combo->Label::GetText(), L"按日期") << "the face shows the choice";
  // Index 3 is past the three items, so SelectItem fails and the current selection stays at 2.
  EXPECT_FALSE(combo->SelectItem(3));
  EXPECT_EQ(combo->GetCurSel(), 2);
  combo->RemoveAll();
  EXPECT_EQ(combo->GetText(), L"");
  EXPECT_EQ(combo->GetCurSel(), -1);
  Combo::SetDropDownOpener(nullptr);
}

TEST_F(WindowInputTest, FocusMovesOnlyWhenTheFocusedControlChanges) {
  Load(R"(<VBox name="root"><Control name="edit_a" height="20" keyboard="true"/>
      <Control name="edit_b" height="20" keyboard="true"/><Button width="100" name="btn" height="20"/></VBox>)");
  for (const wchar_t* name : {L"edit_a", L"edit_b", L"btn"}) {
    Record(name, {kEventSetFocus, kEventKillFocus, kEventKeyDown, kEventChar});
  }
  // An ordinary control with keyboard="true" takes focus on click. The second click finds it
  // already focused and raises nothing.
  Click(L"edit_a");
  Click(L"edit_a");
  EXPECT_THAT(log_, ElementsAre("edit_a:setfocus"));
  log_.clear();
  Find(L"edit_a")->SetFocus();
  window_.InjectFocus(false);
  window_.InjectFocus(true);
  EXPECT_THAT(log_, IsEmpty()) << "re-focus and window activation raise nothing";
  Click(L"btn");
  // Clicking the button leaves focus on "edit_a", so the key and character that follow go to it.
  EXPECT_THAT(log_, IsEmpty()) << "buttons take no focus";
  window_.InjectKeyDown(0x0D);
  window_.InjectChar(L'澄');
  EXPECT_THAT(log_, ElementsAre("edit_a:keydown", "edit_a:char"));
  log_.clear();
  Find(L"edit_b")->SetFocus();
  EXPECT_THAT(log_, ElementsAre("edit_a:killfocus", "edit_b:setfocus"));

  log_.clear();
  // Removing the focused control clears the window's focus. Later keys then reach no control.
  static_cast<Box*>(window_.GetRoot())->Remove(Find(L"edit_b"));
  EXPECT_EQ(window_.GetFocusedControl(), nullptr) << "a removed control is no longer focused";
  window_.InjectKeyDown(0x41);
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(WindowInputTest, DisabledInputAndDisabledTargetsRaiseNothing) {
  Load(R"(<VBox><Button width="100" name="btn" height="20" enabled="false"/><Button width="100" name="live" height="20"/></VBox>)");
  Record(L"btn", {kEventMouseButtonDown, kEventMouseButtonUp, kEventClick});
  Record(L"live", {kEventClick});
  Click(L"btn");
  window_.EnableInput(false);
  Click(L"live");
  EXPECT_THAT(log_, IsEmpty());
  // Only the first click's three messages were recorded. While input was disabled, the injected
  // calls sent no messages at all. The click on the disabled button raised no events even though
  // its messages arrived.
  EXPECT_THAT(window_.messages, ElementsAre(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP));
  window_.EnableInput(true);
  Click(L"live");
  // Re-enabling input restores normal dispatch, and "live" receives its click.
  EXPECT_THAT(log_, ElementsAre("live:click"));
}

}  // namespace
}  // namespace ui
