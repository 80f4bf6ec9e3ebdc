// Looks as a user sees them on a real GTK window under Xvfb: the real pointer moves onto a control and what the X
// server shows there changes with it; so does a change the program makes to a shown window.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/option.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/test_skin_form.h"

namespace ui {
namespace {

constexpr std::uint32_t kNormal = 0xff3d86f8;
constexpr std::uint32_t kHot = 0xff2a9d4b;
constexpr std::uint32_t kPushed = 0xffc0392b;
constexpr std::uint32_t kSelected = 0xfff1c40f;

class StateLookGtkTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    display_ = std::make_unique<kit::test::RealDisplay>();
    ASSERT_TRUE(display_->ok());
    // Flat fills only, so one pixel in a control's middle tells which look X shows.
    skin_files_[L"cef/looks.xml"] = R"(<Window size="360,110" shadowattached="false"><VBox bkcolor="#fff4f8fc"
        padding="10,10,10,10" childmargin="10">
        <HBox height="30" childmargin="10">
          <Button name="button" width="60" height="30" normalcolor="#ff3d86f8" hotcolor="#ff2a9d4b" pushedcolor="#ffc0392b"/>
          <Option name="tab" width="60" height="30" group="tabs" normalcolor="#ff3d86f8" hotcolor="#ff2a9d4b"
                  pushedcolor="#ffc0392b" selectedcolor="#fff1c40f"/>
          <CheckBox name="check" width="60" height="30" normalcolor="#ff3d86f8" hotcolor="#ff2a9d4b" pushedcolor="#ffc0392b"
                    selectedcolor="#fff1c40f"/>
        </HBox>
        <ListBox name="list" height="50" bkcolor="#ffffffff">
          <ListContainerElement name="row" height="24" normalcolor="#ff3d86f8" hotcolor="#ff2a9d4b"
                                pushedcolor="#ffc0392b" selectedcolor="#fff1c40f"/>
        </ListBox>
      </VBox></Window>)";
  }
  void TearDown() override {
    display_.reset();
    KitUiTest::TearDown();
  }

  std::unique_ptr<kit::test::RealDisplay> display_;
};

// The colour X shows in the middle of a control, once it shows `expected` or the wait is over.
std::uint32_t ShownAtCentre(kit::test::RealDriver& d, Control* control, std::uint32_t expected) {
  const UiRect r = control->GetPos();
  const UiRect middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2, (r.left + r.right) / 2 + 1,
                      (r.top + r.bottom) / 2 + 1};
  std::uint32_t seen = 0;
  d.WaitUntil([&] {
    const kit::Image shown = d.Shown(middle);
    seen = shown.Width() == 1 ? shown.Pixel(0, 0) : 0;
    return seen == expected;
  });
  return seen;
}

TEST_F(StateLookGtkTest, EveryLookChangeOfTheRealPointerShowsOnTheScreen) {
  auto* form = new TestSkinForm(L"LooksForm", L"looks.xml");  // the kit owns it once created
  ASSERT_NE(form->Create(nullptr, L"looks", WS_POPUP, 0), nullptr);
  form->CenterWindow();
  form->ShowWindow(true, true);
  kit::test::RealDriver d(form);

  enum class Act { kHover, kPress, kRelease, kLeave };
  struct Step {
    const wchar_t* control;
    Act act;
    std::uint32_t shown;  // at the control's centre afterwards
  };
  const Step steps[] = {
      {L"button", Act::kHover, kHot},     {L"button", Act::kPress, kPushed},   {L"button", Act::kRelease, kHot},
      {L"button", Act::kLeave, kNormal},  {L"tab", Act::kHover, kHot},         {L"tab", Act::kPress, kPushed},
      {L"tab", Act::kRelease, kSelected}, {L"check", Act::kHover, kHot},       {L"check", Act::kLeave, kNormal},
      {L"row", Act::kHover, kHot},        {L"row", Act::kPress, kPushed},      {L"row", Act::kRelease, kSelected},
      {L"button", Act::kHover, kHot},     {L"row", Act::kLeave, kSelected},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(step.control)) + " step " +
                 std::to_string(static_cast<int>(step.act)));
    switch (step.act) {
      case Act::kHover: d.Hover(step.control); break;
      case Act::kPress: d.Press(step.control); break;
      case Act::kRelease: d.Release(); break;
      case Act::kLeave: d.Leave(); break;
    }
    EXPECT_EQ(ShownAtCentre(d, form->FindControl(step.control), step.shown), step.shown);
    // And nowhere else does X lag behind the window's looks.
    d.ExpectShowsItsPaint();
  }
}

TEST_F(StateLookGtkTest, ChangesTheProgramMakesToAShownWindowShowOnTheScreen) {
  auto* form = new TestSkinForm(L"LooksForm", L"looks.xml");  // the kit owns it once created
  ASSERT_NE(form->Create(nullptr, L"looks", WS_POPUP, 0), nullptr);
  form->ShowWindow(true, true);
  kit::test::RealDriver d(form);
  auto* row = d.Find<ListContainerElement>(L"row");
  const std::function<void()> changes[] = {
      [&] { form->FindControl(L"button")->SetVisible(false); },  // the others move into its place
      [&] { form->FindControl(L"tab")->SetFixedWidth(100); },
      [&] { row->SetText(L"新的一行"); },
      [&] { dynamic_cast<Option*>(form->FindControl(L"check"))->Selected(true); },
      [&] { row->SetAttribute(L"normalcolor", L"#ff8e44ad"); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE("change " + std::to_string(i));
    changes[i]();
    d.ExpectShowsItsPaint();
  }
}

}  // namespace
}  // namespace ui
