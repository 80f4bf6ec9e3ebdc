// Real windows under Xvfb driven through the X server: the screen the kit takes from the display, the pointer
// position, and each operation of the real driver reaching the window as a user's input would.

#include "kit/windows/real_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/screen.h"
#include "kit/windows/test_skin_form.h"

namespace ui {
namespace {

using kit::test::Ev;
using ::testing::ElementsAre;

// The display vz-ctest's Xvfb runs: one 1600x1000 screen, no panels.
constexpr UiRect kDisplayScreen{0, 0, 1600, 1000};

// Each test gets a real display on top of the kit's test set-up. The form's skin lives in
// skin_files_, and OpenForm loads it.
class RealDriverTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    display_ = std::make_unique<kit::test::RealDisplay>();
    // Without an X display or XTEST the test stops here, before any window is created.
    ASSERT_TRUE(display_->ok());
    // Layout: 10-pixel padding, a 30-high row holding a 60-wide button and a single-line edit,
    // then a 40-high multi-line edit where Return is wanted, then the list taking what height is
    // left.
    skin_files_[L"cef/form.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox bkcolor="#fff4f8fc"
        padding="10,10,10,10" childmargin="10">
        <HBox height="30" childmargin="10">
          <Button name="ok" width="60" bkcolor="#ff2a9d4b" text="确定" normaltextcolor="#ffffffff"/>
          <RichEdit name="edit" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        </HBox>
        <RichEdit name="notes" height="40" multiline="true" wantreturn="true" bkcolor="#ffffffff"/>
        <ListBox name="list" bkcolor="#ffffffff"/>
      </VBox></Window>)";
  }
  void TearDown() override {
    display_.reset();
    KitUiTest::TearDown();
  }

  // The test form, centred on the screen and shown.
  TestSkinForm* OpenForm() {
    auto* form = new TestSkinForm(L"RealForm", L"form.xml");  // the kit owns it once created
    EXPECT_NE(form->Create(nullptr, L"real", WS_POPUP, 0), nullptr);
    form->CenterWindow();
    form->ShowWindow(true, true);
    return form;
  }

  // Held by pointer so a test can end the display early and check what remains.
  std::unique_ptr<kit::test::RealDisplay> display_;
};

TEST_F(RealDriverTest, TheScreenIsTheDisplaysWhileTheKitRunsOnIt) {
  EXPECT_EQ(GetMonitorWorkArea(CPoint{5, 5}), kDisplayScreen);
  TestSkinForm* form = OpenForm();
  kit::test::RealDriver d(form);
  // On the 1600x1000 work area a 300x200 form is centred at left (1600-300)/2=650 and top
  // (1000-200)/2=400.
  EXPECT_EQ(form->GetWindowRect(), (UiRect{650, 400, 950, 600})) << "centred on the display's work area";

  display_.reset();
  EXPECT_EQ(GetMonitorWorkArea(CPoint{5, 5}), (UiRect{0, 0, 1920, 1040})) << "the stand-in is back without GTK";
}

TEST_F(RealDriverTest, TheCursorPositionIsTheDisplaysPointer) {
  TestSkinForm* form = OpenForm();
  kit::test::RealDriver d(form);
  // Off every window: only the display knows where the pointer went.
  d.MovePointerTo({1500, 950});
  // The kit's GetCursorPos follows the display's pointer, not a noted position.
  EXPECT_EQ(GetCursorPos(), (CPoint{1500, 950}));

  d.Hover(L"ok");
  const UiRect ok = form->FindControl(L"ok")->GetPos();
  // Integer division; the driver's hover aims at this same point.
  const CPoint centre{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2};
  EXPECT_EQ(GetCursorPos(), form->ClientToScreen(centre));
  EXPECT_EQ(form->ScreenToClient(GetCursorPos()), centre);
}

TEST_F(RealDriverTest, PointerOperationsReachTheControlsThroughX) {
  TestSkinForm* form = OpenForm();
  kit::test::RealDriver d(form);
  auto* list = d.Find<ListBox>(L"list");
  // 40 rows of 20 make 800 pixels, far taller than the list's share of the form, so the list
  // scrolls.
  for (int i = 0; i < 40; ++i) {
    auto* row = new ListContainerElement();
    row->SetName(L"row" + std::to_wstring(i));
    row->SetText(L"行 " + std::to_wstring(i));
    row->SetFixedHeight(20);
    list->Add(row);
  }
  // The new rows are laid out before the log is cleared, so the log holds only the operations
  // below.
  d.Settle();
  d.ClearEventLog();

  d.Hover(L"ok");
  EXPECT_EQ(form->GetHoverControl(), form->FindControl(L"ok"));
  d.Click(L"ok");
  d.RightClick(L"ok");
  d.Leave();
  EXPECT_EQ(form->GetHoverControl(), nullptr);
  d.DoubleClick(L"row3");
  // The double-click shows up as two clicks on row3 here and as one double-click event in the next
  // filtered log.
  EXPECT_THAT(d.EventLog({kEventClick, kEventMouseRightButtonDown, kEventMouseRightButtonUp}),
              ElementsAre(Ev(L"ok", kEventClick), Ev(L"ok", kEventMouseRightButtonDown),
                          Ev(L"ok", kEventMouseRightButtonUp), Ev(L"row3", kEventClick), Ev(L"row3", kEventClick)));
  EXPECT_THAT(d.EventLog({kEventMouseDoubleClick}), ElementsAre(Ev(L"row3", kEventMouseDoubleClick)));

  d.Wheel(L"list", -2);
  // Each notch scrolls 60 scaled pixels; -2 moves down two notches, and +1 moves back one.
  EXPECT_EQ(list->GetScrollPosY(), 2 * DpiManager::ScaleInt(60)) << "two notches towards the user";
  d.Wheel(L"list", 1);
  EXPECT_EQ(list->GetScrollPosY(), DpiManager::ScaleInt(60));
}

TEST_F(RealDriverTest, TypedTextAndKeysReachTheFocusedEditThroughTheKeyboardAndInputMethod) {
  TestSkinForm* form = OpenForm();
  kit::test::RealDriver d(form);
  int returns = 0;
  d.Find<RichEdit>(L"edit")->AttachReturn([&](const EventArgs&) {
    ++returns;
    return true;
  });

  d.Focus(L"edit");
  EXPECT_EQ(form->GetFocusedControl(), form->FindControl(L"edit"));
  // Letters, shifted signs, and characters the keyboard has no key for (composed in the input method).
  d.Type(L"Ab@1 澄川软件\n");
  EXPECT_EQ(d.Find<RichEdit>(L"edit")->GetText(), L"Ab@1 澄川软件");
  // Return in the single-line edit fires the handler once and adds nothing to its text.
  EXPECT_EQ(returns, 1);
  d.Key('A', kModifierControl);
  d.Type(L"x");
  // The x replaces the whole selection that Ctrl+A made.
  EXPECT_EQ(d.Find<RichEdit>(L"edit")->GetText(), L"x") << "Ctrl+A selected everything the x replaced";

  d.Focus(L"notes");
  // The notes edit wants Return, so \n breaks the line. Left then moves before 二, and Backspace
  // removes the break, joining the lines into 第一行二.
  d.Type(L"第一行\n二");
  d.Key(VK_LEFT);
  d.Key(VK_BACK);
  EXPECT_EQ(d.Find<RichEdit>(L"notes")->GetText(), L"第一行二");
}

}  // namespace
}  // namespace ui
