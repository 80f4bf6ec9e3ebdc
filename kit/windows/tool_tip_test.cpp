// Tooltips of kit windows over the headless host: when they show and go (on the test clock), where they are put.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/nbase/clock.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/tool_tip_tracker.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/headless_host.h"
#include "kit/windows/screen.h"
#include "kit/windows/test_driver.h"
#include "kit/windows/tool_tip_layout.h"
#include "kit/windows/test_skin_form.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// The skin holds a button with a tooltip, a control without one, a disabled control with one, and
// a box with a tooltip around a child without one.
constexpr char kTipSkin[] = R"(<Window size="300,100" shadowattached="false"><VBox bkcolor="#ffffffff">
    <HBox name="bar" height="40">
      <Button name="uninstall" width="80" height="30" text="卸载" tooltip="卸载此软件"/>
      <Control name="plain" width="80"/>
      <Control name="path" width="80" enabled="false" tooltip="D:\下载"/>
    </HBox>
    <Box name="panel" height="40" tooltip="面板"><Control name="inner" width="40" height="20"/></Box>
  </VBox></Window>)";

class ToolTipTest : public KitUiTest {
 public:
  // Public: the case table's scripts drive the fixture.
  void SetUp() override {
    KitUiTest::SetUp();
    skin_files_[L"cef/tip.xml"] = kTipSkin;
    // The loop is made after clock_, so its delayed work runs on test time.
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    form_ = new TestSkinForm(L"TipForm", L"tip.xml");  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"tip", WS_POPUP | WS_VISIBLE, 0), nullptr);
    driver_ = std::make_unique<kit::test::Driver>(form_);
    // Lets the form finish its start-up work before a script runs.
    driver_->Settle();
  }
  void TearDown() override {
    driver_.reset();
    loop_.reset();
    // Clears the work areas the Chinese-text test sets, so later tests do not inherit them.
    SetMonitorWorkAreas({});
    KitUiTest::TearDown();
  }
  // Moves the test clock, then runs everything now due, so a delayed show fires inside Advance.
  void Advance(int ms) {
    clock_.Advance(std::chrono::milliseconds(ms));
    loop_->RunUntilIdle();
  }
  // Assumes the form's host is the headless one; the record tells whether a pop-up is up, with
  // what text and where.
  const kit::HeadlessHost::ToolTip& Tip() { return static_cast<kit::HeadlessHost&>(*form_->GetHost()).tool_tip(); }

  nbase::ScopedTestClock clock_;  // before the loop gets any delayed work
  std::unique_ptr<nbase::MessageLoop> loop_;
  TestSkinForm* form_ = nullptr;
  std::unique_ptr<kit::test::Driver> driver_;
};

TEST_F(ToolTipTest, ShowsAfterTheRestAndGoesWithThePointer) {
  struct Case {
    const char* why;
    std::function<void(ToolTipTest&)> script;
    bool shown;
    std::wstring text;
  };
  // The show delay is 500 ms: 499 ms leaves the pop-up hidden, and one more millisecond shows it.
  const Case cases[] = {
      {"not at 499 ms", [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(499); }, false, L""},
      {"at 500 ms",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(499); t.Advance(1); }, true, L"卸载此软件"},
      {"moving within the control does not restart the wait",
       [](ToolTipTest& t) {
         t.driver_->Hover(L"uninstall");
         t.Advance(300);
         UiRect r = t.form_->FindControl(L"uninstall")->GetPos();
         // A move two pixels inside the same control after 300 ms; 200 ms more still reaches 500,
         // so the wait was not restarted.
         t.form_->InjectMouseMove({r.left + 2, r.top + 2});
         t.Advance(200);
       },
       true, L"卸载此软件"},
      {"leaving before the time: never shows",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(300); t.driver_->Leave(); t.Advance(500); },
       false, L""},
      {"moving to a control without text before the time: never shows",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(300); t.driver_->Hover(L"plain"); t.Advance(500); },
       false, L""},
      {"leaving the window hides it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(500); t.driver_->Leave(); }, false, L""},
      {"moving to another control hides it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(500); t.driver_->Hover(L"plain"); }, false, L""},
      {"a press hides it",
       [](ToolTipTest& t) {
         t.driver_->Hover(L"uninstall");
         t.Advance(500);
         UiRect r = t.form_->FindControl(L"uninstall")->GetPos();
         // A left press on the control itself, after the tooltip is up.
         t.form_->InjectLeftButtonDown({r.left + 2, r.top + 2});
       },
       false, L""},
      {"a press while waiting cancels it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(200); t.driver_->Click(L"uninstall"); t.Advance(500); },
       false, L""},
      {"a right press hides it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(500); t.driver_->RightClick(L"uninstall"); },
       false, L""},
      {"hiding the control hides it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(500); t.form_->FindControl(L"uninstall")->SetVisible(false); },
       false, L""},
      {"hiding its box hides it",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(500); t.form_->FindControl(L"bar")->SetVisible(false); },
       false, L""},
      {"hidden while waiting: never shows",
       [](ToolTipTest& t) { t.driver_->Hover(L"uninstall"); t.Advance(200); t.form_->FindControl(L"uninstall")->SetFadeVisible(false); t.Advance(500); },
       false, L""},
      {"a disabled control shows its text too", [](ToolTipTest& t) { t.driver_->Hover(L"path"); t.Advance(500); },
       true, L"D:\\下载"},
      {"a press on a disabled control hides it",
       [](ToolTipTest& t) {
         t.driver_->Hover(L"path");
         t.Advance(500);
         UiRect r = t.form_->FindControl(L"path")->GetPos();
         t.form_->InjectLeftButtonDown({r.left + 2, r.top + 2});
       },
       false, L""},
      {"a box's text shows over a child without text",
       [](ToolTipTest& t) { t.driver_->Hover(L"inner"); t.Advance(500); }, true, L"面板"},
      {"the child's place in the box keeps the box's tooltip",
       [](ToolTipTest& t) { t.driver_->Hover(L"panel"); t.Advance(500); t.driver_->Hover(L"inner"); }, true, L"面板"},
  };
  // Each case starts from a fresh form: TearDown then SetUp, the first time over the fixture's own
  // setup.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    c.script(*this);
    EXPECT_EQ(Tip().shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(Tip().text, c.text);
    }
    // The tracker's shown owner must agree with the host record in every case.
    EXPECT_EQ(ToolTipTracker::GetShownOwner() != nullptr, c.shown);
  }
}

TEST_F(ToolTipTest, DeletedOwnerTakesItsTooltipAlong) {
  driver_->Hover(L"uninstall");
  Advance(500);
  ASSERT_TRUE(Tip().shown);
  auto* bar = dynamic_cast<Box*>(form_->FindControl(L"bar"));
  ASSERT_NE(bar, nullptr);
  // Taking the button out of its box must hide the pop-up and leave the tracker with no owner.
  bar->Remove(form_->FindControl(L"uninstall"));
  EXPECT_FALSE(Tip().shown);
  EXPECT_EQ(ToolTipTracker::GetShownOwner(), nullptr);
}

TEST(ToolTipLayoutTest, PlacedNearThePointerInsideTheWorkArea) {
  struct Case {
    const char* why;
    int scale;
    UiSize size;
    CPoint pointer;
    UiRect expected;
  };
  // A 1000x600 work area at the origin; the expected rects below follow Place's clamps.
  const UiRect work{0, 0, 1000, 600};
  const Case cases[] = {
      {"below the pointer, left edge at it", 100, {100, 30}, {200, 100}, {200, 120, 300, 150}},
      {"150 %: the gap below is scaled", 150, {100, 30}, {200, 100}, {200, 130, 300, 160}},
      {"at the right edge: moved left", 100, {100, 30}, {950, 100}, {900, 120, 1000, 150}},
      {"at the bottom: above the pointer", 100, {100, 30}, {200, 590}, {200, 556, 300, 586}},
      {"150 %: above the pointer, scaled gap", 150, {100, 30}, {200, 590}, {200, 554, 300, 584}},
      {"bottom-right corner", 100, {100, 30}, {995, 595}, {900, 561, 1000, 591}},
      {"wider than the work area: cut to it", 100, {1200, 30}, {500, 100}, {0, 120, 1000, 150}},
      {"pointer left of the area: kept inside", 100, {100, 30}, {-50, 100}, {0, 120, 100, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DpiManager::SetScale(c.scale);
    EXPECT_EQ(kit::ToolTipLayout::Place(c.size, c.pointer, work), c.expected);
  }
  // Restores 100 %, so later tests measure and place at the default scale.
  DpiManager::SetScale(100);
}

TEST_F(ToolTipTest, ChineseTextIsMeasuredAndPutInsideTheWorkArea) {
  // The real Pango measurer, so the pop-up size comes from real glyph metrics.
  GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  SetMonitorWorkAreas({{0, 0, 800, 500}});
  // The window sits in the work area's bottom-right corner; its button there is at the window's top-left.
  UiSize outer = form_->GetOuterSize();
  // With a 300x100 outer window in an 800x500 work area, the window starts at (500,400).
  form_->SetWindowPos(nullptr, 800 - outer.cx, 500 - outer.cy, 0, 0, SWP_NOSIZE);
  UiRect button = form_->FindControl(L"uninstall")->GetPos();
  CPoint at{button.left + 5, button.top + 5};
  form_->InjectMouseMove(at);
  Advance(500);
  ASSERT_TRUE(Tip().shown);
  UiRect tip = Tip().rect;
  // Measured without a wrap width; this short text stays within the maximum width, so it should
  // match Measure.
  TextMetrics text = GlobalManager::GetTextMeasurer().MeasureText(L"卸载此软件", kit::ToolTipLayout::Font(), 0, 0);
  EXPECT_GT(text.width, 0);
  int pad = kit::ToolTipLayout::Padding();
  EXPECT_EQ(tip.Width(), text.width + 2 * pad);
  EXPECT_EQ(tip.Height(), text.height + 2 * pad);
  UiRect window = form_->GetWindowRect();
  CPoint pointer{window.left + at.x, window.top + at.y};
  EXPECT_EQ(tip.left, pointer.x) << "room on the right: starts at the pointer";
  EXPECT_GE(tip.top, pointer.y + 20) << "below the pointer";
  // The rect equals its overlap with the work area only when it lies wholly inside it.
  EXPECT_EQ((UiRect{0, 0, 800, 500}.Intersect(tip)), tip) << "outside the work area";
}

}  // namespace
}  // namespace ui
