// The test driver over a headless window: what it does reaches the controls through the window's input path.

#include "kit/windows/test_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/clock.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/button.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/screen.h"
#include "kit/windows/test_skin_form.h"

namespace ui {
namespace {

using kit::test::Ev;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A form whose skin file the test names; it notes each WM_TIMER it gets.
class SkinForm : public WindowImplBase {
 public:
  SkinForm(std::wstring file, std::vector<std::string>* trace) : file_(std::move(file)), trace_(trace) {}
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // WM_TIMER's wParam is the timer id, so timer 7 notes "tick7". A null trace notes nothing, and
    // the message still reaches the base class.
    if (message == WM_TIMER && trace_) trace_->push_back("tick" + std::to_string(wParam));
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"SkinForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return file_; }

 private:
  std::wstring file_;
  std::vector<std::string>* trace_;
};

class DriverTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    skin_files_[L"cef/edit.xml"] = R"(<Window size="160,80"><VBox bkcolor="#fff4f8fc" padding="8,8,8,8">
        <RichEdit name="edit" height="24" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        <Button name="ok" width="60" height="24" bkcolor="#ff3d86f8" text="OK"/>
      </VBox></Window>)";
    // The test never deletes the form.
    form_ = new TestSkinForm(L"EditForm", L"edit.xml");  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"edit", WS_POPUP | WS_VISIBLE, 0), nullptr);
  }
  void TearDown() override {
    // The loop is destroyed before the base fixture tears down.
    loop_.reset();
    KitUiTest::TearDown();
  }

  // Members are built in declaration order, so the clock exists before the loop and is destroyed
  // after it.
  nbase::ScopedTestClock clock_;  // before the loop: delayed work is measured against it
  std::unique_ptr<nbase::MessageLoop> loop_ =
      std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  WindowImplBase* form_ = nullptr;
};

TEST_F(DriverTest, InputReachesTheControls) {
  kit::test::Driver d(form_);
  d.Settle();
  int clicks = 0;
  d.Find<Button>(L"ok")->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  d.Click(L"ok");
  EXPECT_EQ(clicks, 1);

  auto* edit = d.Find<RichEdit>(L"edit");
  d.Focus(L"edit");
  d.Type(L"ab");
  d.ImePreedit(L"cheng");
  EXPECT_EQ(edit->GetText(), L"ab") << "the preedit is not text yet";
  EXPECT_EQ(edit->GetPreedit(), L"cheng");
  d.ImeCommit(L"澄川");
  EXPECT_EQ(edit->GetText(), L"ab澄川");
  // The VBox has padding 8 and no child margin. The edit fills y 8 to 32, so the 60-wide button
  // spans x 8 to 68 and y 32 to 56.
  EXPECT_EQ(d.RelativeRect(form_->GetRoot(), L"ok"), (UiRect{8, 32, 68, 56}));
}

TEST_F(DriverTest, WithoutADisplayTheCursorIsWhereTheLastPointerInputWas) {
  form_->SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE);
  kit::test::Driver d(form_);
  d.Settle();
  const UiRect ok = form_->FindControl(L"ok")->GetPos();
  const CPoint centre{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2};
  d.Hover(L"ok");
  // With the window at (300,200), the cursor is that origin plus the button's client centre.
  EXPECT_EQ(GetCursorPos(), (CPoint{300 + centre.x, 200 + centre.y}));
  EXPECT_EQ(form_->ScreenToClient(GetCursorPos()), centre);
  // Input a disabled window ignores still tells where the pointer went.
  EnableWindow(form_->GetHWND(), false);
  // Client (3,4) maps to screen (303,204) even though the disabled window ignores the press.
  form_->InjectLeftButtonDown({3, 4});
  EXPECT_EQ(GetCursorPos(), (CPoint{303, 204}));
}

TEST_F(DriverTest, DisabledWindowTakesNoInputMethodText) {
  kit::test::Driver d(form_);
  d.Focus(L"edit");
  // The edit takes focus first, so only the disabled window can explain a dropped commit.
  EnableWindow(form_->GetHWND(), false);
  d.ImeCommit(L"澄川");
  EXPECT_EQ(d.Find<RichEdit>(L"edit")->GetText(), L"");
}

TEST_F(DriverTest, WindowImageMatchesItsReference) {
  // The Pango measurer is installed before painting so the text is measured the same way the
  // reference was.
  GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  kit::test::Driver d(form_);
  d.Settle();
  kit::test::ExpectMatchesGolden(form_->PaintToImage(), KIT_WINDOWS_TESTDATA, "edit_form.png",
                                 KIT_WINDOWS_TEST_OUTPUT);
}

TEST_F(DriverTest, AdvanceRunsTimersAndDelayedTasksInTimeOrder) {
  std::vector<std::string> trace;
  auto* form = new SkinForm(L"edit.xml", &trace);
  ASSERT_NE(form->Create(nullptr, L"ticks", WS_POPUP, 0), nullptr);
  kit::test::Driver d(form, &clock_);
  d.Settle();
  // The timer is armed after the driver gets the clock, so its due times are measured against the
  // test clock.
  kit::SetTimer(form->GetHWND(), 7, 100);
  loop_->PostDelayedTask([&] { trace.push_back("task50"); }, 50ms);
  loop_->PostDelayedTask([&] { trace.push_back("task150"); }, 150ms);
  struct Step {
    int ms;
    std::vector<std::string> expected;  // the whole trace so far
  };
  // Elapsed totals are 49, 50, 99, 100 and 350. The last span covers task150 at 150 and ticks at
  // 200 and 300.
  const Step steps[] = {
      {49, {}},
      {1, {"task50"}},
      {49, {"task50"}},
      {1, {"task50", "tick7"}},
      // One span across several due times: each runs at its time, the timer as often as it would have ticked.
      {250, {"task50", "tick7", "task150", "tick7", "tick7"}},
  };
  int elapsed = 0;
  for (const Step& step : steps) {
    d.Advance(step.ms);
    elapsed += step.ms;
    EXPECT_EQ(trace, step.expected) << "after " << elapsed << " ms";
  }
  kit::KillTimer(form->GetHWND(), 7);
  // After the kill, 500 more milliseconds add nothing, so the trace keeps its five entries.
  d.Advance(500);
  EXPECT_EQ(trace.size(), 5u) << "a killed timer ticks no more";
}

TEST_F(DriverTest, EventLogRecordsTheWindowsControlEventsInOrder) {
  skin_files_[L"cef/tabs.xml"] = R"(<Window size="200,40"><HBox name="bar" bkcolor="#ffffffff">
      <Option name="tab_a" group="tabs" selected="true" width="60" height="24" text="A"/>
      <Option name="tab_b" group="tabs" width="60" height="24" text="B"/>
      <Button name="ok" width="60" height="24" text="OK"/>
    </HBox></Window>)";
  auto* form = new SkinForm(L"tabs.xml", nullptr);
  ASSERT_NE(form->Create(nullptr, L"tabs", WS_POPUP | WS_VISIBLE, 0), nullptr);
  kit::test::Driver d(form);
  d.Settle();

  d.Click(L"ok");
  EXPECT_THAT(d.EventLog(), ElementsAre(Ev(L"bar", kEventMouseEnter), Ev(L"ok", kEventMouseEnter),
                                        Ev(L"ok", kEventMouseMove), Ev(L"ok", kEventMouseButtonDown),
                                        Ev(L"ok", kEventMouseButtonUp), Ev(L"ok", kEventClick)))
      << "the pointer's way: into the bar and the button, down, up, then the click";

  // This filter drops the enter, move and button events, leaving only selection changes and
  // clicks.
  const std::initializer_list<EventType> selection = {kEventSelect, kEventUnSelect, kEventClick};
  d.ClearEventLog();
  d.Click(L"tab_b");
  EXPECT_THAT(d.EventLog(selection),
              ElementsAre(Ev(L"tab_a", kEventUnSelect), Ev(L"tab_b", kEventSelect), Ev(L"tab_b", kEventClick)))
      << "the old one lets go before the new one takes the group";

  d.ClearEventLog();
  d.Click(L"tab_b");
  EXPECT_THAT(d.EventLog(selection), ElementsAre(Ev(L"tab_b", kEventClick))) << "a selected option only clicks";

  d.ClearEventLog();
  form->Close();
  // Settle runs the close's posted work; it lays nothing out once the window is gone.
  d.Settle();
  EXPECT_THAT(d.EventLog(selection), ElementsAre()) << "closing the window raises no control events";
}

TEST_F(DriverTest, OverlappingDriversEachRecordWhileTheyLive) {
  for (const bool older_goes_first : {true, false}) {
    SCOPED_TRACE(older_goes_first ? "the older driver goes first" : "the newer driver goes first");
    // Each pass builds a new form, so a driver from the previous pass is never reused.
    skin_files_[L"cef/one.xml"] = R"(<Window size="100,40"><HBox><Button name="ok" width="60" height="24"/></HBox></Window>)";
    auto* form = new SkinForm(L"one.xml", nullptr);
    ASSERT_NE(form->Create(nullptr, L"one", WS_POPUP | WS_VISIBLE, 0), nullptr);
    auto older = std::make_unique<kit::test::Driver>(form);
    auto newer = std::make_unique<kit::test::Driver>(form);
    // Both drivers are alive here, so the window's observer wraps two logs before either is
    // dropped.
    newer->Settle();
    // `stays` refers to whichever pointer survives the reset on the next line.
    std::unique_ptr<kit::test::Driver>& stays = older_goes_first ? newer : older;
    (older_goes_first ? older : newer).reset();
    stays->Click(L"ok");
    EXPECT_THAT(stays->EventLog({kEventClick}), ElementsAre(Ev(L"ok", kEventClick)));
    form->Close();
    // The surviving driver settles after the close.
    stays->Settle();
  }
}

}  // namespace
}  // namespace ui
