// Animated background pictures: a GIF's frames follow one another on the kit's timers, each for its own delay, and
// the timer goes when the picture is replaced or cleared, or its control is hidden or gone. The test clock moves
// time, so every frame change is checked to the millisecond.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/nbase/clock.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/image_cache.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/test_driver.h"
#include "kit/windows/test_pictures.h"
#include "kit/windows/test_skin_form.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
namespace {

using kit::test::MakeGif;
constexpr std::uint32_t kRed = kit::test::kGifColours[0];
constexpr std::uint32_t kGreen = kit::test::kGifColours[1];
constexpr std::uint32_t kBlue = kit::test::kGifColours[2];
constexpr std::uint32_t kWhite = kit::test::kGifColours[3];
constexpr std::uint32_t kBlack = 0xff000000;  // the box behind the picture

// Counts the repaints the window asks its host for.
class CountingForm : public TestSkinForm {
 public:
  CountingForm() : TestSkinForm(L"AnimationForm", L"animation.xml") {}
  int invalidations = 0;

 protected:
  void OnInvalidated(const ui::UiRect& rect) override {
    ++invalidations;
    TestSkinForm::OnInvalidated(rect);
  }
};

// spin.gif: red 100 ms, green 250 ms, blue 50 ms; its frame changes fall at 100, 350, 400, 500, … after it starts.
class BkImageAnimationTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    pictures_.Put("spin.gif", MakeGif({{0, 10}, {1, 25}, {2, 5}}));
    pictures_.Put("pulse.gif", MakeGif({{2, 4}, {3, 4}}));
    pictures_.Put("still.gif", MakeGif({{1, 10}}));
    kit::Image white(4, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) white.SetPixel(x, y, Color{kWhite});
    }
    pictures_.Put("still.png", kit::test::MakePng(white));
    WindowImplBase::SetImageCache(&cache_);
  }
  void TearDown() override {
    WindowImplBase::SetImageCache(nullptr);
    loop_.reset();
    KitUiTest::TearDown();
  }

  // A form whose control `pic` (inside the box `holder`) shows `picture`; its animation waits for the first paint.
  CountingForm* Open(const std::string& picture) {
    skin_files_[L"cef/animation.xml"] =
        R"(<Window size="20,20" shadowattached="false"><HBox bkcolor="#ff000000"><HBox name="holder">
             <Control name="pic" bkimage="skin/images/)" + picture + R"("/></HBox></HBox></Window>)";
    auto* form = new CountingForm;  // the kit owns it once created
    EXPECT_NE(form->Create(nullptr, L"animation", WS_POPUP | WS_VISIBLE, 0), nullptr);
    return form;
  }
  static std::uint32_t Shown(CountingForm* form) { return form->PaintToImage().Pixel(10, 10); }
  // The spinning picture's first paint shows red; 150 ms later it shows green, its second frame.
  void ShowUntilSecondFrame(CountingForm* form, kit::test::Driver& d) {
    d.Settle();
    ASSERT_EQ(Shown(form), kRed);
    d.Advance(150);
    ASSERT_EQ(Shown(form), kGreen);
  }

  nbase::ScopedTestClock clock_;  // before the loop: delayed work is measured against it
  std::unique_ptr<nbase::MessageLoop> loop_ =
      std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  kit::test::MemoryImageSource pictures_;
  kit::ImageCache cache_{pictures_, "skin/themes/default"};
};

TEST_F(BkImageAnimationTest, FramesChangeAtEachFramesOwnDelayAndAskForARepaint) {
  CountingForm* form = Open("spin.gif");
  kit::test::Driver d(form, &clock_);
  d.Settle();
  ASSERT_EQ(Shown(form), kRed) << "the first paint shows the first frame and starts the timer";
  struct Step {
    int advance_ms;
    int at_ms;  // time since the first paint, for the reader
    std::uint32_t shown;
    int repaints;  // repaints asked for since the first paint
  };
  const Step steps[] = {
      {99, 99, kRed, 0},     {1, 100, kGreen, 1},   {249, 349, kGreen, 1}, {1, 350, kBlue, 2},
      {49, 399, kBlue, 2},   {1, 400, kRed, 3},     {99, 499, kRed, 3},    {1, 500, kGreen, 4},
  };
  const int repaints_at_start = form->invalidations;
  for (const Step& step : steps) {
    SCOPED_TRACE("at " + std::to_string(step.at_ms) + " ms");
    d.Advance(step.advance_ms);
    EXPECT_EQ(form->invalidations - repaints_at_start, step.repaints);
    std::uint32_t shown = Shown(form);
    EXPECT_EQ(shown, step.shown) << std::hex << shown;
  }
}

TEST_F(BkImageAnimationTest, StillPicturesStartNoTimer) {
  struct Case {
    const char* picture;
    std::uint32_t shown;
  };
  const Case cases[] = {{"still.gif", kGreen}, {"still.png", kWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    CountingForm* form = Open(c.picture);
    kit::test::Driver d(form, &clock_);
    d.Settle();
    EXPECT_EQ(Shown(form), c.shown);
    const int repaints = form->invalidations;
    d.Advance(1000);
    EXPECT_EQ(form->invalidations, repaints);
    EXPECT_EQ(Shown(form), c.shown);
    form->Close();
    d.Settle();
  }
}

// Each case acts on the running animation 150 ms after it started (green showing, the next change due at 350 ms),
// then time runs on for a second: no frame task may touch the window any more.
TEST_F(BkImageAnimationTest, StopsWhenThePictureGoesOrTheControlNoLongerShows) {
  struct Case {
    const char* why;
    std::function<void(Control* pic)> act;
    std::uint32_t shown;  // what the window shows afterwards
  };
  const Case cases[] = {
      {"replaced by a PNG", [](Control* pic) { pic->SetBkImage(L"skin/images/still.png"); }, kWhite},
      {"replaced by a one-frame GIF", [](Control* pic) { pic->SetBkImage(L"skin/images/still.gif"); }, kGreen},
      {"cleared", [](Control* pic) { pic->SetBkImage(L""); }, kBlack},
      {"hidden", [](Control* pic) { pic->SetVisible(false); }, kBlack},
      {"its box hidden", [](Control* pic) { pic->GetParent()->SetVisible(false); }, kBlack},
      {"destroyed", [](Control* pic) { pic->GetParent()->Remove(pic); }, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CountingForm* form = Open("spin.gif");
    kit::test::Driver d(form, &clock_);
    ShowUntilSecondFrame(form, d);
    if (HasFatalFailure()) return;
    c.act(form->FindControl(L"pic"));
    d.Settle();
    EXPECT_EQ(Shown(form), c.shown);
    const int repaints = form->invalidations;
    d.Advance(1000);
    EXPECT_EQ(form->invalidations, repaints) << "a frame task still ran";
    EXPECT_EQ(Shown(form), c.shown);
    form->Close();
    d.Settle();
  }
}

// After the picture is replaced by another animation, or the control is hidden and shown again, one timer runs,
// counted from the next paint: the old picture's pending frame change must not step the new one.
TEST_F(BkImageAnimationTest, RestartsFromTheNextPaintWithOneTimer) {
  struct Step {
    int advance_ms;
    std::uint32_t shown;
  };
  struct Case {
    const char* why;
    std::function<void(Control* pic, kit::test::Driver& d)> act;
    std::vector<Step> steps;  // from the paint right after the act
  };
  const Case cases[] = {
      {"another GIF (blue 40 ms, white 40 ms)",
       [](Control* pic, kit::test::Driver&) { pic->SetBkImage(L"skin/images/pulse.gif"); },
       {{0, kBlue}, {39, kBlue}, {1, kWhite}, {40, kBlue}, {40, kWhite}, {40, kBlue},
        // 200 ms after the act: the old picture's change would fall here and step twice
        {40, kWhite}, {39, kWhite}, {1, kBlue}}},
      {"hidden 50 ms, then shown: green again for its whole 250 ms",
       [](Control* pic, kit::test::Driver& d) {
         pic->SetVisible(false);
         d.Advance(50);
         pic->SetVisible(true);
       },
       {{0, kGreen}, {249, kGreen}, {1, kBlue}, {49, kBlue}, {1, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CountingForm* form = Open("spin.gif");
    kit::test::Driver d(form, &clock_);
    ShowUntilSecondFrame(form, d);
    if (HasFatalFailure()) return;
    c.act(form->FindControl(L"pic"), d);
    d.Settle();
    int at = 0;
    for (const Step& step : c.steps) {
      at += step.advance_ms;
      SCOPED_TRACE("at " + std::to_string(at) + " ms after the act");
      d.Advance(step.advance_ms);
      std::uint32_t shown = Shown(form);
      EXPECT_EQ(shown, step.shown) << std::hex << shown;
    }
    form->Close();
    d.Settle();
  }
}

}  // namespace
}  // namespace ui
