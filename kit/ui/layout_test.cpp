// Layout rules, checked against hand-computed rectangles with the fixed test measurer (CJK glyph = font size,
// ASCII = half, line = round(1.25 × size)).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/ui/fixed_text_measurer.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/tile_box.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// One case of the container arithmetic test: a name for the failure trace, the markup of the root
// control, the window's client size, and the rectangle each named control must end at after
// loading.
struct LayoutCase {
  const char* name;
  const char* body;  // the root control, inside <Window size="…" shadowattached="false">
  UiSize size;
  // Pairs of control name and expected window rect; the names must be ASCII, since they are
  // narrowed char by char for failure messages.
  std::vector<std::pair<const wchar_t*, UiRect>> expected;
};

class LayoutRulesTest : public KitUiTest {};

TEST_F(LayoutRulesTest, ArithmeticOfTheContainers) {
  // Margin text fills left, top, right, bottom in that order and leaves the rest at zero: "20,15"
  // is left 20 and top 15, "5" is left only. Clamping comes after sharing: "capped" is cut from 42
  // to 20, "other" keeps its 43 and 78..100 stays empty. In the tiles, the hidden child takes no
  // cell, so t2 is in row two at top 1+20+2=23, and its margin "3,4" moves it to 4..27.
  const LayoutCase cases[] = {
      {"hbox fixed, auto, stretch",
       R"(<HBox><Control name="f" width="30"/><Label name="a" text="ab"/><Control name="s"/></HBox>)",
       {100, 20},
       {{L"f", {0, 0, 30, 20}}, {L"a", {30, 0, 42, 15}}, {L"s", {42, 0, 100, 20}}}},
      {"three stretch children share an odd width, the last takes the leftover",
       R"(<HBox><Control name="s1"/><Control name="s2"/><Control name="s3"/></HBox>)",
       {100, 10},
       {{L"s1", {0, 0, 33, 10}}, {L"s2", {33, 0, 66, 10}}, {L"s3", {66, 0, 100, 10}}}},
      {"childmargin between children only",
       R"(<HBox childmargin="5"><Control name="f" width="20"/><Control name="s1"/><Control name="s2"/></HBox>)",
       {101, 10},
       {{L"f", {0, 0, 20, 10}}, {L"s1", {25, 0, 60, 10}}, {L"s2", {65, 0, 101, 10}}}},
      {"padding and four margins",
       R"(<HBox padding="10,5,10,5"><Control name="c" margin="1,2,3,4"/></HBox>)",
       {100, 40},
       {{L"c", {11, 7, 87, 31}}}},
      {"margins with missing values",
       R"(<VBox><Control name="c" height="10" margin="20,15"/><Control name="d" height="10" margin="5"/></VBox>)",
       {100, 100},
       {{L"c", {20, 15, 100, 25}}, {L"d", {5, 25, 100, 35}}}},
      {"cross alignment in an hbox",
       R"(<HBox><Control name="t" width="10" height="10"/><Control name="c" width="10" height="10" valign="center"/>
          <Control name="b" width="10" height="10" valign="bottom" margin="0,0,0,3"/>
          <Control name="odd" width="10" height="11" valign="center"/></HBox>)",
       {100, 40},
       {{L"t", {0, 0, 10, 10}}, {L"c", {10, 15, 20, 25}}, {L"b", {20, 27, 30, 37}}, {L"odd", {30, 14, 40, 25}}}},
      {"halign of an hbox child is ignored, of a vbox child used",
       R"(<VBox><HBox name="row" height="10"><Control name="h" width="10" halign="right"/></HBox>
          <Control name="v" width="10" height="10" halign="right"/><Control name="m" width="11" height="10" halign="center"/></VBox>)",
       {100, 40},
       {{L"h", {0, 0, 10, 10}}, {L"v", {90, 10, 100, 20}}, {L"m", {44, 20, 55, 30}}}},
      {"hidden child takes no space",
       R"(<HBox><Control name="a" width="10"/><Control name="gone" width="50" visible="false"/><Control name="b"/></HBox>)",
       {100, 10},
       {{L"a", {0, 0, 10, 10}}, {L"b", {10, 0, 100, 10}}, {L"gone", {0, 0, 0, 0}}}},
      {"min and max clamp without redistribution",
       R"(<HBox><Control name="capped" maxwidth="20"/><Control name="other"/><Control name="floor" width="5" minwidth="15"/></HBox>)",
       {100, 10},
       {{L"capped", {0, 0, 20, 10}}, {L"other", {20, 0, 63, 10}}, {L"floor", {63, 0, 78, 10}}}},
      {"overlay box places every child alone",
       R"(<Box padding="5,5,5,5"><Control name="fill"/><Control name="corner" width="10" height="10" halign="right" valign="bottom" margin="0,0,2,3"/>
          <Control name="mid" width="11" height="11" halign="center" valign="center"/></Box>)",
       {100, 50},
       {{L"fill", {5, 5, 95, 45}}, {L"corner", {83, 32, 93, 42}}, {L"mid", {44, 19, 55, 30}}}},
      {"floats keep out of the flow",
       R"(<HBox><Control name="a" width="10"/><Label name="badge" float="true" width="16" height="16" halign="right" valign="center" margin="0,0,12,0"/>
          <Control name="b"/><Control name="bottom" float="true" width="4" height="4" valign="bottom"/></HBox>)",
       {130, 44},
       {{L"a", {0, 0, 10, 44}}, {L"b", {10, 0, 130, 44}}, {L"badge", {102, 14, 118, 30}}, {L"bottom", {0, 40, 4, 44}}}},
      {"auto height through three nesting levels",
       R"(<VBox><VBox name="l1" height="auto" padding="0,2,0,2"><VBox name="l2" height="auto" margin="0,3,0,0">
          <HBox name="l3" height="auto"><Label name="text" text="澄川" font="system_16_missing"/><Control name="tall" width="5" height="20"/></HBox>
          </VBox></VBox><Control name="after"/></VBox>)",
       {100, 100},
       {{L"l3", {0, 5, 100, 25}}, {L"l2", {0, 5, 100, 25}}, {L"l1", {0, 0, 100, 27}}, {L"text", {0, 5, 24, 20}},
        {L"after", {0, 27, 100, 100}}}},
      {"multi-line text wraps at the width it is given",
       R"(<VBox><HBox height="auto"><Label name="wrapped" width="50" singleline="false" text="澄川软件管家"/></HBox>
          <Label name="one_line" width="50" text="澄川软件管家"/></VBox>)",
       {100, 100},
       {{L"wrapped", {0, 0, 50, 30}}, {L"one_line", {0, 30, 50, 45}}}},
      {"a child larger than its box keeps its size",
       R"(<HBox><Control name="wide" width="150"/><Control name="next" width="10"/></HBox>)",
       {100, 10},
       {{L"wide", {0, 0, 150, 10}}, {L"next", {150, 0, 160, 10}}}},
      {"tiles in two columns",
       R"(<TileBox columns="2" itemsize="40,20" childmargin="2" padding="1,1,0,0"><Control name="t0"/><Control name="t1"/>
          <Control name="hidden" visible="false"/><Control name="t2" width="10" height="5" margin="3,4"/><Control name="t3"/></TileBox>)",
       {100, 100},
       {{L"t0", {1, 1, 41, 21}}, {L"t1", {43, 1, 83, 21}}, {L"t2", {4, 27, 14, 32}}, {L"t3", {43, 23, 83, 43}}}},
  };
  // A fresh window per case, so no layout state or cached measure carries from one case to the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    // Anything the skin loader prints to stderr while loading is captured and dropped, keeping the
    // test output to the failures.
    testing::internal::CaptureStderr();
    // No ArrangeNow follows, so these cases rely on LoadSkin leaving the tree laid out at the
    // given client size.
    window.LoadSkin("<Window shadowattached=\"false\" size=\"" + std::to_string(c.size.cx) + "," +
                    std::to_string(c.size.cy) + "\">" + c.body + "</Window>");
    testing::internal::GetCapturedStderr();
    for (const auto& [name, rect] : c.expected) {
      Control* control = window.FindControl(name);
      // ASSERT ends the case on a missing name, because the next line dereferences the pointer.
      ASSERT_NE(control, nullptr) << std::string(name, name + wcslen(name));
      EXPECT_EQ(control->GetPos(), rect) << std::string(name, name + wcslen(name));
    }
  }
}

// SetFixedWidth and SetVisible only mark the window as needing layout; positions keep their last
// arranged values until ArrangeNow, so b stays at 10..100, then moves to 40..100 behind the wider
// a, then to 0..100 once a is hidden.
TEST_F(LayoutRulesTest, ArrangeIsLazy) {
  Window window;
  window.LoadSkin(R"(<Window size="100,10" shadowattached="false"><HBox><Control name="a" width="10"/><Control name="b"/></HBox></Window>)");
  Control* a = window.FindControl(L"a");
  Control* b = window.FindControl(L"b");
  a->SetFixedWidth(40);
  EXPECT_TRUE(window.NeedsArrange());
  EXPECT_EQ(b->GetPos(), (UiRect{10, 0, 100, 10})) << "the last arranged rect until the next arrange";
  window.ArrangeNow();
  EXPECT_EQ(b->GetPos(), (UiRect{40, 0, 100, 10}));
  a->SetVisible(false);
  window.ArrangeNow();
  EXPECT_EQ(b->GetPos(), (UiRect{0, 0, 100, 10}));
}

// Turns a laid-out box into an entry of the observer's record; the roots in these cases have no
// name.
std::wstring NameOf(const Box& box) { return box.GetName().empty() ? L"(unnamed)" : box.GetName(); }

// A change inside the tree lays out again only the boxes whose layout uses what changed, and what they give is what
// laying out the whole tree gives.
TEST_F(LayoutRulesTest, AChangeInPlaceLaysOutOnlyWhatItMoves) {
  // Builds a change that looks the label up by name only when run, so one case can be applied to
  // each fresh window; the cast assumes the named control is a Label.
  auto set_text = [](const wchar_t* name, const wchar_t* text) {
    return [=](Window& window) { dynamic_cast<Label*>(window.FindControl(name))->SetText(text); };
  };
  // A case is markup, one change applied after a full arrange, and the exact order of boxes laid
  // out again; an empty list means the change must leave no arrange pending at all.
  struct Case {
    const char* name;
    const char* body;  // the root, inside <Window size="200,100" shadowattached="false">
    std::function<void(Window&)> change;
    std::vector<std::wstring> arranged;  // the boxes laid out again, in order; L"(unnamed)" for the root
  };
  // Shaped like a download row: a zero-width float fill, a fixed 39-high line with a stretch info
  // column between fixed controls, and a 1-high border; the second row holds one plain label.
  const char* download_rows = R"(<ListBox name="list">
      <ListContainerElement name="row0" margin="10,0,10,0"><Label name="fill0" float="true" width="0" height="40"/>
        <HBox height="39"><Control width="30"/><VBox name="info0"><Label name="title0" width="stretch" text="澄川"/>
          <Label name="state0" width="stretch" text="42%  1KB/s"/></VBox><Control width="16" height="16"/></HBox>
        <Label height="1"/></ListContainerElement>
      <ListContainerElement name="row1"><Label name="text1" text="ab"/></ListContainerElement></ListBox>)";
  // A stretch label takes its width from its box, not its text, so even a longer state needs only
  // a repaint. An auto label's growth is laid out again from the nearest box whose own size it
  // leaves alone ("line", "outer", "column"); wrapped text that takes a second line changes a
  // row's height, so the whole list is laid out again. Hidden labels, and labels in hidden boxes,
  // lay out nothing.
  const Case cases[] = {
      {"one line of the same size", R"(<HBox><Label name="label" text="ab"/><Control/></HBox>)",
       set_text(L"label", L"cd"), {}},
      {"a download row's state of the same size", download_rows, set_text(L"state0", L"43%  2KB/s"), {}},
      {"a download row's state grows in a stretch label", download_rows, set_text(L"state0", L"100%  2.5MB/s"), {}},
      {"an auto label grows: its box moves its neighbours",
       R"(<VBox><HBox name="line" height="20"><Label name="label" text="ab"/><Control name="after"/></HBox>
          <Control name="below"/></VBox>)",
       set_text(L"label", L"abcd"), {L"line"}},
      {"auto boxes pass the growth up to the first whose place it does not move",
       R"(<VBox><HBox name="outer" height="auto"><VBox name="inner" width="auto"><Label name="label" text="ab"/></VBox>
          <Control name="beside"/></HBox><Control name="below"/></VBox>)",
       set_text(L"label", L"abcdef"), {L"outer"}},
      {"wrapped text that takes another line moves the rows below it",
       R"(<ListBox name="list"><ListContainerElement name="row0"><Label name="label" width="50" singleline="false"
          text="澄川"/></ListContainerElement><ListContainerElement name="row1" height="20"/></ListBox>)",
       set_text(L"label", L"澄川软件管家"), {L"list"}},
      {"an auto label grows across its column",
       R"(<HBox><VBox name="column"><Label name="label" text="ab"/><Control name="below"/></VBox><Control/></HBox>)",
       set_text(L"label", L"abcd"), {L"column"}},
      {"a stretch box in a list is as high as its content",
       R"(<ListBox name="list"><VBox name="block"><Label name="label" width="50" singleline="false" text="澄川"/></VBox>
          <ListContainerElement name="row1" height="20"/></ListBox>)",
       set_text(L"label", L"澄川软件管家"), {L"list"}},
      {"a centred label in an overlay box", R"(<Box name="box"><Label name="label" halign="center" text="ab"/></Box>)",
       set_text(L"label", L"abcd"), {L"box"}},
      {"a hidden label", R"(<HBox name="line"><Label name="label" text="ab" visible="false"/><Control/></HBox>)",
       set_text(L"label", L"abcdef"), {}},
      {"a label in a hidden box",
       R"(<HBox name="line"><VBox name="hidden" width="auto" visible="false"><Label name="label" text="ab"/></VBox>
          <Control/></HBox>)",
       set_text(L"label", L"abcdef"), {}},
      {"a float's new width places only the floats of its box", download_rows,
       [](Window& window) { window.FindControl(L"fill0")->SetFixedWidth(90); }, {L"row0"}},
      {"a float's auto width follows its text, in the same way",
       R"(<HBox name="line"><Control/><Label name="badge" float="true" halign="right" text="1"/></HBox>)",
       set_text(L"badge", L"100"), {L"line"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    window.LoadSkin(std::string(R"(<Window size="200,100" shadowattached="false">)") + c.body + "</Window>");
    // A full arrange first, so the observer set below records only what the change itself causes.
    window.ArrangeNow();
    std::vector<std::wstring> arranged;
    window.SetArrangeObserver([&](const Box& box) { arranged.push_back(NameOf(box)); });
    c.change(window);
    // A change whose sizes stay put must leave no arrange pending, and no in-place change may fall
    // back to laying out the whole window.
    EXPECT_EQ(window.NeedsArrange(), !c.arranged.empty());
    EXPECT_FALSE(window.NeedsWholeArrange());
    window.ArrangeIfNeeded();
    EXPECT_EQ(arranged, c.arranged);
    // The rects after the partial arrange must equal those a full arrange gives from the same
    // state; otherwise the in-place path has left something stale.
    const auto in_place = AllRects(window.GetRoot());
    window.ArrangeNow();
    EXPECT_EQ(in_place, AllRects(window.GetRoot())) << "laid out in place, and as a whole";
  }
}

// Records what the window is asked to paint again.
class PaintRecordingWindow : public Window {
 public:
  // The rects handed to OnInvalidated, in order, since the test last cleared the list.
  std::vector<UiRect> invalidated;

 protected:
  // Overriding the hook records each rect instead of having it repainted, which lets the test
  // compare the exact areas.
  void OnInvalidated(const UiRect& rect) override { invalidated.push_back(rect); }
};

// A change in place repaints the part of the control that shows, and nothing of a control its list scrolled away.
TEST_F(LayoutRulesTest, AChangeInPlacePaintsOnlyWhereItShows) {
  // The list starts below the 20-high head and is 80 high; rows are 50 high, so after scrolling by
  // 30 row0 spans -10..40, row1 40..90 and row2 90..140 in window coordinates.
  PaintRecordingWindow window;
  window.LoadSkin(R"(<Window size="200,100" shadowattached="false"><VBox><HBox name="head" height="20"/>
      <ListBox name="list"><ListContainerElement name="row0" height="50"><Label name="text0" text="ab"/>
        <Label name="fill0" float="true" width="10" height="50"/></ListContainerElement>
        <ListContainerElement name="row1" height="50"><Label name="text1" text="ab"/></ListContainerElement>
        <ListContainerElement name="row2" height="50"><Label name="text2" text="ab"/></ListContainerElement>
      </ListBox></VBox></Window>)");
  window.ArrangeNow();
  auto* list = dynamic_cast<ListBox*>(window.FindControl(L"list"));
  list->SetScrollPosY(30);
  auto label = [&](const wchar_t* name) { return dynamic_cast<Label*>(window.FindControl(name)); };

  window.invalidated.clear();
  // text1 lies wholly in view, so its whole place is repainted and nothing else.
  label(L"text1")->SetText(L"cd");
  EXPECT_EQ(window.invalidated, (std::vector<UiRect>{label(L"text1")->GetPos()})) << "the label's place only";

  window.invalidated.clear();
  // text2's place, 90..105, is cut at the list's bottom edge 100; its width is the 12 of "cd".
  label(L"text2")->SetText(L"cd");
  EXPECT_EQ(window.invalidated, (std::vector<UiRect>{{0, 90, 12, 100}})) << "the part the list shows";

  window.invalidated.clear();
  // The float's new width repaints its row, and only 20..40 of row0 shows; rows are 192 wide
  // because the scroll bar takes 8 of the list's 200.
  window.FindControl(L"fill0")->SetFixedWidth(100);
  EXPECT_EQ(window.invalidated, (std::vector<UiRect>{{0, 20, 192, 40}})) << "the part of the row that shows";

  // At the end of the range (150 of rows less 80 shown, 70) row0 spans -50..0, wholly above the
  // list, so neither a text nor a float change in it repaints anything.
  list->SetScrollPosY(list->GetScrollRangeY());
  window.ArrangeIfNeeded();
  window.invalidated.clear();
  label(L"text0")->SetText(L"cd");
  window.FindControl(L"fill0")->SetFixedWidth(50);
  window.ArrangeIfNeeded();
  EXPECT_EQ(window.invalidated, std::vector<UiRect>{}) << "a row scrolled out of the list";
}

// Counts the texts it is asked to measure; its metrics are the fixed measurer's times `scale`.
class CountingMeasurer : public FixedTextMeasurer {
 public:
  // scale multiplies widths only; line heights pass through unchanged, so the label's height stays
  // 15.
  explicit CountingMeasurer(int scale = 1) : scale_(scale) {}
  TextMetrics MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                          std::uint32_t style) override {
    // Counts every call, whether made while estimating a size or while laying out.
    ++count;
    TextMetrics metrics = FixedTextMeasurer::MeasureText(text, font, wrap_width, style);
    metrics.width *= scale_;
    return metrics;
  }
  int count = 0;

 private:
  int scale_;
};

// The counting measurer replaces the global one for this test; it is cleared at the end because it
// would otherwise outlive this window.
TEST_F(LayoutRulesTest, ALabelIsMeasuredAgainOnlyWhenWhatItShowsOrHowChanges) {
  auto measurer = std::make_shared<CountingMeasurer>();
  GlobalManager::SetTextMeasurer(measurer);
  Window window;
  window.LoadSkin(R"(<Window size="200,20" shadowattached="false"><HBox><Control name="spacer" width="10"/>)"
                  R"(<Label name="label" text="ab"/></HBox></Window>)");
  auto* label = dynamic_cast<Label*>(window.FindControl(L"label"));
  Control* spacer = window.FindControl(L"spacer");
  ASSERT_NE(label, nullptr);
  window.ArrangeNow();
  // Two ASCII glyphs of 6 each.
  ASSERT_EQ(label->GetPos().Width(), 12);

  const int before = measurer->count;
  // Moving the label by 10 must reuse its earlier measure, so the count stays as it was.
  spacer->SetFixedWidth(20);
  window.ArrangeNow();
  EXPECT_EQ(measurer->count, before) << "a layout pass over an unchanged label measures nothing again";
  EXPECT_EQ(label->GetPos(), (UiRect{20, 0, 32, 15}));

  // A new text (4 × 6 = 24), a bold 16 font (4 × 8 = 32) and a new measurer that doubles widths
  // (64) each force a fresh measure; the spacer change before the last arrange only gives the
  // window a reason to lay out.
  label->SetText(L"abcd");
  window.ArrangeNow();
  EXPECT_EQ(label->GetPos().Width(), 24) << "a new text";
  label->SetAttribute(L"font", L"system_bold_16");
  window.ArrangeNow();
  EXPECT_EQ(label->GetPos().Width(), 32) << "another font";
  GlobalManager::SetTextMeasurer(std::make_shared<CountingMeasurer>(2));
  spacer->SetFixedWidth(30);
  window.ArrangeNow();
  EXPECT_EQ(label->GetPos().Width(), 64) << "another measurer";
  GlobalManager::SetTextMeasurer(nullptr);
}

// The window keeps its shadow here, and SetFloatPos takes a rect in client coordinates, band and
// root padding included; the float lands exactly there, even past the 400 width to 430.
TEST_F(LayoutRulesTest, FloatPosLandsOnTheGivenClientRect) {
  Window window;
  window.LoadSkin(R"(<Window size="400,300"><VBox padding="3,4,0,0"><Control/>
      <VBox name="tip_uninstall" float="true" width="330" height="195" halign="right" visible="false"/></VBox></Window>)");
  Control* tip = window.FindControl(L"tip_uninstall");
  tip->SetFloatPos({100, 50, 430, 245});
  tip->SetVisible(true);
  window.ArrangeNow();
  EXPECT_EQ(tip->GetPos(), (UiRect{100, 50, 430, 245})) << "client coordinates, shadow band and padding included";
}

// 500 rows of 30 in a 300 view give a range of 15000-300=14700. One wheel notch of -120 scrolls
// down by 60, so row 2 (top 60) sits at 0; an oversized position is clamped to 14700, putting the
// last row (at 14970) at 270; three notches up scroll back 180. Emptying the list resets range and
// position and hides the bar.
TEST_F(LayoutRulesTest, ListScrollRangeWithFiveHundredRows) {
  Window window;
  window.LoadSkin(R"(<Window size="200,300" shadowattached="false"><ListBox name="list" padding="0,0,0,0"/></Window>)");
  auto* list = dynamic_cast<ListBox*>(window.FindControl(L"list"));
  for (int i = 0; i < 500; ++i) {
    auto* row = new ListContainerElement;
    row->SetFixedHeight(30);
    list->Add(row);
  }
  window.ArrangeNow();
  EXPECT_EQ(list->GetScrollRangeY(), 500 * 30 - 300);
  EXPECT_TRUE(list->IsScrollBarShown());
  EXPECT_EQ(list->GetItemAt(0)->GetPos(), (UiRect{0, 0, 192, 30})) << "the bar takes its width off the rows";
  window.InjectMouseWheel({50, 50}, -120);
  EXPECT_EQ(list->GetScrollPosY(), 60);
  EXPECT_EQ(list->GetItemAt(2)->GetPos(), (UiRect{0, 0, 192, 30}));
  list->SetScrollPosY(1 << 20);
  window.ArrangeNow();
  EXPECT_EQ(list->GetScrollPosY(), 14700);
  EXPECT_EQ(list->GetItemAt(499)->GetPos(), (UiRect{0, 270, 192, 300}));
  window.InjectMouseWheel({50, 50}, 3 * 120);
  EXPECT_EQ(list->GetScrollPosY(), 14700 - 180);

  list->RemoveAll();
  window.ArrangeNow();
  EXPECT_EQ(list->GetScrollRangeY(), 0);
  EXPECT_EQ(list->GetScrollPosY(), 0);
  EXPECT_FALSE(list->IsScrollBarShown());
}

// Shapes of the program's own rows and windows (search row, download row, page area, question rows, hot-word
// tiles, window sizes), at 100 % and 150 %.
class LayoutExampleTest : public KitUiTest, public testing::WithParamInterface<int> {
 protected:
  // S scales one design number at the test's percentage; R scales each edge on its own rather than
  // the width, so at 150 a rect's width may differ by one from S of the design width.
  int S(int design) const { return DpiManager::ScaleInt(design, GetParam()); }
  UiRect R(int l, int t, int r, int b) const { return {S(l), S(t), S(r), S(b)}; }
  void SetUp() override {
    KitUiTest::SetUp();
    // Sets the global scale before any skin loads, so each test runs once at 100 % and once at 150
    // %.
    DpiManager::SetScale(GetParam());
  }
  // The row joins the list before it is filled from the named skin file, which the tests register
  // in skin_files_ first.
  ListContainerElement* AddRow(ListBox* list, const std::wstring& file) {
    auto* row = new ListContainerElement;
    list->Add(row);
    EXPECT_TRUE(GlobalManager::FillBoxWithCache(row, file));
    return row;
  }
};

INSTANTIATE_TEST_SUITE_P(Scales, LayoutExampleTest, testing::Values(100, 150));

// Search pop-up rows, three of them after Resize(273, 215).
TEST_P(LayoutExampleTest, SearchRow) {
  // The 60-high line centres each child: the 40-square image at 10, the 125-wide name at 70
  // (10+40+20), the 56 × 20 button at 205 (70+125+10).
  skin_files_[L"cef/searchlist_item.xml"] = R"(<Window><ListContainerElement>
      <HBox name="box_soft" height="60" mouse="false">
        <Control name="soft_image" width="40" height="40" margin="10,0,0,0" valign="center"/>
        <Label name="soft_name" width="125" font="system_14" margin="20,0,0,0" valign="center" text="微信"/>
        <Button name="btn_search_install" width="56" height="20" margin="10,0,0,0" valign="center"/>
      </HBox></ListContainerElement></Window>)";
  Window window;
  window.LoadSkin(R"(<Window size="275,100"><VBox width="273" bkcolor="white"><HBox height="35"/>
      <Box><ListBox name="list_search"/></Box></VBox></Window>)");
  auto* list = dynamic_cast<ListBox*>(window.FindControl(L"list_search"));
  for (int i = 0; i < 3; ++i) AddRow(list, L"cef/searchlist_item.xml");
  // Resize sets the client size to 273 × 215, which leaves the list 215-35=180, exactly three
  // rows.
  window.Resize(273, 215);
  window.ArrangeNow();
  Control* row = list->GetItemAt(1);
  auto* box = dynamic_cast<Box*>(row);
  EXPECT_EQ(RelativeRect(row, box->FindSubControl(L"soft_image")), R(10, 10, 50, 50));
  // Text height is the measurer's line (18 at 14 px, 26 at 21 px), centred in the 60-unit row.
  int line = GetParam() == 100 ? 18 : 26;
  int top = (S(60) - line) / 2;
  EXPECT_EQ(RelativeRect(row, box->FindSubControl(L"soft_name")), (UiRect{S(70), top, S(70) + S(125), top + line}));
  // At 150 % the button starts at 308 = S(70)+S(125)+S(10) = 105+188+15, is S(56)=84 wide and
  // starts (90-30)/2=30 down.
  UiRect button = GetParam() == 100 ? UiRect{205, 20, 261, 40} : UiRect{308, 30, 392, 60};
  EXPECT_EQ(RelativeRect(row, box->FindSubControl(L"btn_search_install")), button);
  EXPECT_EQ(row->GetPos().Width(), S(273));
  EXPECT_EQ(list->GetScrollRangeY(), 0) << "35 + 3 × 60 fills the content exactly";
  // The outer size adds a 14 shadow band on each side: 273+28 by 215+28; at 150 % each part is
  // scaled alone, 410+42 by 323+42.
  EXPECT_EQ(window.GetOuterSize(), (GetParam() == 100 ? UiSize{301, 243} : UiSize{452, 365}));
}

// Download row; a hidden button gives back its room, the float fill counts in no height.
TEST_P(LayoutExampleTest, DownloadRow) {
  // The row's 10 side margins make it 280 wide in 300; the fill is a float, so its 60 height adds
  // nothing and the row is the 59 line plus the 1 border.
  skin_files_[L"cef/download_item.xml"] = R"(<Window><ListContainerElement margin="10,0,10,0">
      <Label name="label_progress" float="true" width="0" height="60" bkcolor="#ffe0f0ff"/>
      <HBox height="59" padding="10,5,10,5" mouse="false">
        <Control name="control_img" width="48" height="48" margin="0,0,10,0"/>
        <VBox name="info"><Label name="label_title" text="setup.exe"/></VBox>
        <Button name="btn_del" width="16" height="16" valign="center"/>
        <Button name="btn_retry" width="16" height="16" margin="5,0,0,0" valign="center" visible="false"/>
      </HBox>
      <Label name="itemborder" width="stretch" height="1" bkcolor="#ffeeeeee"/>
    </ListContainerElement></Window>)";
  Window window;
  window.LoadSkin(R"(<Window size="300,200" shadowattached="false"><ListBox name="list"/></Window>)");
  auto* list = dynamic_cast<ListBox*>(window.FindControl(L"list"));
  Box* row = AddRow(list, L"cef/download_item.xml");
  window.ArrangeNow();
  // Each design number is scaled on its own, so at 150 % sums differ from the scaled sum by a pixel here and there.
  const int row_height = S(59) + S(1);
  EXPECT_EQ(row->GetPos(), (UiRect{S(10), 0, S(290), row_height})) << "59 + 1; the float fill does not count";
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"control_img")), R(10, 5, 58, 53));
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"info")), (UiRect{S(68), S(5), S(254), S(59) - S(5)}));
  // btn_del's right edge 270 is the row's 280 less the line's right padding 10; its top (59-16)/2
  // drops the half unit to 21.
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"btn_del")), R(254, 21, 270, 37));

  row->FindSubControl(L"btn_retry")->SetVisible(true);
  Control* fill = row->FindSubControl(L"label_progress");
  // 42 % of 280 is 117 after integer division; false passes the width through unscaled, matching
  // the expected S(280)*42/100.
  fill->SetFixedWidth(row->GetPos().Width() * 42 / 100, false);
  window.ArrangeNow();
  const int retry_left = S(270) - S(16);
  // The shown retry button takes the right edge, and del moves left by its 16 and the 5 margin:
  // 270-16-5-16=233 at 100 %; info shrinks to end where del begins.
  const int del_left = retry_left - S(5) - S(16);
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"btn_retry")), (UiRect{retry_left, S(21), S(270), S(37)}));
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"btn_del")), (UiRect{del_left, S(21), del_left + S(16), S(37)}));
  EXPECT_EQ(RelativeRect(row, row->FindSubControl(L"info")), (UiRect{S(68), S(5), del_left, S(59) - S(5)}));
  if (GetParam() == 100) {
    EXPECT_EQ(del_left, 233);
  }
  EXPECT_EQ(RelativeRect(row, fill), (UiRect{0, 0, S(280) * 42 / 100, S(60)}));
  EXPECT_EQ(row->GetPos().Height(), row_height);
}

// Main window page area, and a badge placed by right alignment after SetFixedWidth at run time.
TEST_P(LayoutExampleTest, PageAreaAndBadge) {
  // "pages" is an overlay box, so every visible page fills the same 130..1010 × 70..673 area;
  // hiding two and showing a third puts it exactly there.
  Window window;
  window.LoadSkin(R"(<Window size="1010,673" shadowattached="false"><VBox bkcolor="white">
      <HBox name="head" height="70"/>
      <HBox><VBox width="130"><Box name="opt_update_box" width="130" height="44">
          <Option name="opt_update" width="stretch" height="stretch" group="main_tab"/>
          <Label name="lbl_need_update_count" float="true" height="16" halign="right" valign="center" margin="0,0,12,0" mouse="false"/>
        </Box></VBox>
        <Box name="pages"><Control name="cef_control"/><VBox name="vbox_loading"/><VBox name="main_uninstall" visible="false"/>
          <VBox name="main_clean" visible="false"/></Box></HBox></VBox></Window>)");
  for (const wchar_t* page : {L"cef_control", L"vbox_loading"}) {
    EXPECT_EQ(window.FindControl(page)->GetPos(), R(130, 70, 1010, 673));
  }
  window.FindControl(L"cef_control")->SetVisible(false);
  window.FindControl(L"vbox_loading")->SetVisible(false);
  window.FindControl(L"main_uninstall")->SetVisible(true);
  window.ArrangeNow();
  EXPECT_EQ(window.FindControl(L"main_uninstall")->GetPos(), R(130, 70, 1010, 673));

  Control* box = window.FindControl(L"opt_update_box");
  Control* badge = window.FindControl(L"lbl_need_update_count");
  EXPECT_EQ(box->GetPos(), R(0, 70, 130, 114));
  // The badge sits right-aligned against a 12 margin in the 130 × 44 box: right 118, left
  // 118-16=102 or 118-30=88, top 70+(44-16)/2. At 150 % the box is 195 × 66: right 195-18=177,
  // left 153 or 132, top offset (66-24)/2=21.
  for (auto [design_width, left] : {std::pair{16, 102}, std::pair{30, 88}}) {
    badge->SetFixedWidth(design_width);
    window.ArrangeNow();
    UiRect expected = GetParam() == 100 ? UiRect{left, 70 + 14, 118, 70 + 30}
                                        : UiRect{design_width == 16 ? 153 : 132, S(70) + 21, 177, S(70) + 45};
    EXPECT_EQ(badge->GetPos(), expected) << design_width;
  }
}

// Question rows whose answers open and close.
TEST_P(LayoutExampleTest, QuestionRowsReflow) {
  skin_files_[L"cef/question_item.xml"] = R"(<Window><ListContainerElement margin="10,0,10,0">
      <VBox height="auto" margin="0,0,0,25"><HBox height="30"/>
        <VBox name="vbox_answer" height="auto" visible="false"><Label name="lbl_content" width="stretch"/></VBox>
      </VBox></ListContainerElement></Window>)";
  Window window;
  window.LoadSkin(R"(<Window size="540,400" shadowattached="false"><ListBox name="list_question_0"/></Window>)");
  auto* list = dynamic_cast<ListBox*>(window.FindControl(L"list_question_0"));
  std::vector<Box*> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(AddRow(list, L"cef/question_item.xml"));
  auto open = [](Box* row, bool opened, int characters) {
    // One 20 step per started 30 characters, plus 20: 31 characters give 2 × 20 + 20 = 60, set as
    // a design number and so expected as S(60).
    row->FindSubControl(L"lbl_content")->SetFixedHeight((characters + 29) / 30 * 20 + 20);
    row->FindSubControl(L"vbox_answer")->SetFadeVisible(opened);
  };
  // A closed answer's box is hidden and takes no height, so a row is its 30 header plus its 25
  // bottom margin.
  const int collapsed = S(30) + S(25);
  const int expanded = S(30) + S(60) + S(25);  // 31 characters: two lines of answer
  open(rows[0], true, 31);
  window.ArrangeNow();
  EXPECT_EQ(rows[0]->GetPos(), (UiRect{S(10), 0, S(530), expanded}));
  EXPECT_EQ(rows[1]->GetPos().top, expanded);
  EXPECT_EQ(rows[2]->GetPos().top, expanded + collapsed);
  open(rows[0], false, 31);
  open(rows[1], true, 31);
  window.ArrangeNow();
  EXPECT_EQ(rows[1]->GetPos().top, collapsed);
  EXPECT_EQ(rows[2]->GetPos().top, collapsed + expanded);
  // At 100 % row2 sits below a closed row (55) and an open one (115): 170.
  if (GetParam() == 100) {
    EXPECT_EQ(rows[2]->GetPos().top, 170);
  }
}

// Hot-word tiles; cells past the window edge are cut, not moved.
TEST_P(LayoutExampleTest, HotwordTiles) {
  // The 13 shadow corner offsets the content by 13. The title's margin "20,15" is left and top
  // only, and the tiles' "15,18" puts them 18 under the title. The word box stretches to the
  // content's bottom while its ten 29-high cells run to 290, past the edge, keeping their i × 29
  // places. The right column starts at 200 plus its margin 15.
  Window window;
  window.LoadSkin(R"(<Window size="545,290" shadowcorner="13,13,13,13"><HBox bkcolor="white">
      <VBox width="200"><Label name="title_left" text="今日热搜" font="system_bold_16" margin="20,15"/>
        <TileBox name="tbox_hotword" columns="1" itemsize="120,29" width="190" margin="15,18"/></VBox>
      <VBox width="345"><Label text="大家都在用" font="system_bold_16" margin="20,15,0,5"/>
        <TileBox name="tbox_hotsoft" columns="2" itemsize="169,70" width="345" margin="15"/></VBox>
    </HBox></Window>)");
  auto* words = dynamic_cast<TileBox*>(window.FindControl(L"tbox_hotword"));
  auto* soft = dynamic_cast<TileBox*>(window.FindControl(L"tbox_hotsoft"));
  for (int i = 0; i < 10; ++i) words->Add(new Control);
  for (int i = 0; i < 4; ++i) soft->Add(new Control);
  window.ArrangeNow();
  const UiRect content = window.GetContentRect();
  EXPECT_EQ(content.left, S(13));
  UiRect title = window.FindControl(L"title_left")->GetPos();
  EXPECT_EQ(title.left - content.left, S(20));
  EXPECT_EQ(title.top - content.top, S(15));
  UiRect tiles = words->GetPos();
  EXPECT_EQ(tiles.top - content.top, S(15) + title.Height() + S(18));
  EXPECT_EQ(tiles.bottom, content.bottom);
  for (int i : {0, 7, 9}) {
    UiRect cell = words->GetItemAt(i)->GetPos();
    EXPECT_EQ(cell.left - content.left, S(15));
    EXPECT_EQ(cell.top, tiles.top + i * S(29)) << i;
  }
  EXPECT_EQ(soft->GetItemAt(1)->GetPos().left - content.left, S(215) + S(169));
  EXPECT_EQ(soft->GetPos().right - content.left, S(215) + S(345)) << "runs past the window edge, clipped when painted";
}

// Window sizes from the root's estimate, Resize and the shadow band.
TEST_P(LayoutExampleTest, WindowSizes) {
  // EstimateOuterSize sizes from the root's estimate: the auto list wraps its 300 × 382 child,
  // plus 14 of band each side, 328 × 410; at 150 % 450+42 by 573+42.
  Window panel;
  panel.LoadSkin(R"(<Window size="370,190"><ListBox width="auto" height="auto"><VBox width="300" height="382"/></ListBox></Window>)");
  EXPECT_EQ(panel.EstimateOuterSize({1920, 1040}), (GetParam() == 100 ? UiSize{328, 410} : UiSize{492, 615}));

  Window search;
  search.LoadSkin(R"(<Window size="275,100"><VBox width="273"/></Window>)");
  // The root's fixed 273 stays, its height follows the window's size and so Resize; the available
  // size caps the content before the band is added.
  EXPECT_EQ(search.EstimateOuterSize({1920, 1040}), (UiSize{S(273) + 2 * S(14), S(100) + 2 * S(14)}));
  search.Resize(273, 215);
  EXPECT_EQ(search.EstimateOuterSize({1920, 1040}), (UiSize{S(273) + 2 * S(14), S(215) + 2 * S(14)}));
  EXPECT_EQ(search.EstimateOuterSize({100, 50}), (UiSize{100 + 2 * S(14), 50 + 2 * S(14)})) << "capped";

  Window swiper;
  swiper.LoadSkin(R"(<Window size="1010,680" shadowattached="false"><HBox name="swiper_wrapper"/></Window>)");
  // With shadowattached false the corner is empty; attaching adds the 14 band around the resized
  // client, detaching removes it and puts the root at the origin.
  EXPECT_EQ(swiper.GetShadowCorner(), UiMargin{});
  swiper.SetShadowAttached(true);
  swiper.Resize(800, 600);
  EXPECT_EQ(swiper.GetOuterSize(), (UiSize{S(800) + 2 * S(14), S(600) + 2 * S(14)}));
  swiper.SetShadowAttached(false);
  swiper.ArrangeNow();
  EXPECT_EQ(swiper.GetOuterSize(), (UiSize{S(800), S(600)}));
  EXPECT_EQ(swiper.FindControl(L"swiper_wrapper")->GetPos(), (UiRect{0, 0, S(800), S(600)}));

  Window custom;
  // A given shadow corner replaces the 14 band with 13 on every side, and the root starts 13 in.
  custom.LoadSkin(R"(<Window size="545,290" shadowcorner="13,13,13,13"><HBox/></Window>)");
  EXPECT_EQ(custom.GetOuterSize(), (UiSize{S(545) + 2 * S(13), S(290) + 2 * S(13)}));
  EXPECT_EQ(custom.GetRoot()->GetPos(), (UiRect{S(13), S(13), S(13) + S(545), S(13) + S(290)}));
}

}  // namespace
}  // namespace ui
