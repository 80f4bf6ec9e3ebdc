// Fading a control in and out: the visible state is final at once for layout and hit testing; only the painting
// ramps, and not while the test clock runs unless asked.

#include <gtest/gtest.h>

#include <chrono>

#include "kit/nbase/clock.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// Both controls are 40 wide in a row, so hiding a moves b from 40..80 to 0..40, which the layout
// checks rely on.
constexpr char kSkin[] = R"(<Window size="100,40" shadowattached="false"><HBox bkcolor="#ffffffff">
    <Control name="a" width="40" bkcolor="#ff000000"/><Control name="b" width="40" bkcolor="#ff0000ff"/>
  </HBox></Window>)";
// Over a white box, nothing moves into the black control's place when it hides.
constexpr char kOverlaySkin[] = R"(<Window size="100,40" shadowattached="false"><Box bkcolor="#ffffffff">
    <Control name="a" width="40" bkcolor="#ff000000"/>
  </Box></Window>)";

class FadeTest : public KitUiTest {
 protected:
  // The animation mode is static on Control, so it is put back to kAuto here or it would leak into
  // later tests.
  void TearDown() override {
    Control::SetAnimationMode(AnimationMode::kAuto);
    KitUiTest::TearDown();
  }
  // Red channel at x: 0 over black (a fully shown), 255 over white.
  int RedAt(int x, int y = 20) {
    // Arranged first so the painting uses positions from the latest visibility change.
    window_.ArrangeNow();
    kit::OffscreenCanvas canvas(100, 40, kit::RenderOptions{});
    // The whole 100×40 window is painted, so the sample point sees a over the white box.
    window_.GetRoot()->Paint(&canvas.Context(), {0, 0, 100, 40});
    return canvas.Snapshot().ColorAt(x, y).R();
  }
  Window window_;
};

// In both modes layout and hit testing must act on the new state in the same frame, even while
// painting may still ramp.
TEST_F(FadeTest, EndStateIsImmediateForLayoutAndHitTesting) {
  nbase::ScopedTestClock clock;
  struct Case {
    const char* why;
    AnimationMode mode;
  };
  const Case cases[] = {{"test mode", AnimationMode::kAuto}, {"ramp on", AnimationMode::kOn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Control::SetAnimationMode(c.mode);
    // The skin is reloaded for each case, so nothing from the previous mode's case carries over.
    window_.LoadSkin(kSkin);
    Control* a = window_.FindControl(L"a");
    Control* b = window_.FindControl(L"b");
    a->SetFadeVisible(false);
    window_.ArrangeNow();
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(b->GetPos(), (UiRect{0, 0, 40, 40})) << "the hidden one takes no space at once";
    // With a hidden, point (10,20) lies in b's new place, so the hit goes to b.
    EXPECT_EQ(window_.FindControlAt({10, 20}), b);
    a->SetFadeVisible(true);
    window_.ArrangeNow();
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(a->GetPos(), (UiRect{0, 0, 40, 40}));
    EXPECT_EQ(b->GetPos(), (UiRect{40, 0, 80, 40}));
    EXPECT_EQ(window_.FindControlAt({10, 20}), a) << "hit at once, whatever the painting shows";
  }
}

TEST_F(FadeTest, PaintingRampsOnlyWhenAnimationsRun) {
  nbase::ScopedTestClock clock;
  struct Case {
    const char* why;
    AnimationMode mode;
    bool show;
    int after_ms;
    int red_min;
    int red_max;
  };
  // Halfway, 75 of 150 ms, should paint about half grey, so red lands in 120..135 whichever way
  // the fade runs.
  const Case cases[] = {
      {"test mode: shown at once", AnimationMode::kAuto, true, 0, 0, 2},
      {"test mode: gone at once", AnimationMode::kAuto, false, 0, 253, 255},
      {"fade in starts clear", AnimationMode::kOn, true, 0, 253, 255},
      {"fade in halfway", AnimationMode::kOn, true, 75, 120, 135},
      {"fade in one frame before the end is not yet opaque", AnimationMode::kOn, true, 149, 1, 10},
      {"fade in done at 150 ms", AnimationMode::kOn, true, 150, 0, 2},
      {"fade out starts opaque over its old place", AnimationMode::kOn, false, 0, 0, 2},
      {"fade out halfway", AnimationMode::kOn, false, 75, 120, 135},
      {"fade out done at 150 ms", AnimationMode::kOn, false, 150, 253, 255},
      {"ramp off: shown at once", AnimationMode::kOff, true, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Control::SetAnimationMode(c.mode);
    window_.LoadSkin(kOverlaySkin);
    Control* a = window_.FindControl(L"a");
    // A fade in must start from hidden, so a is hidden without fading and arranged before fading
    // back in.
    if (c.show) {
      a->SetVisible(false);
      window_.ArrangeNow();
    }
    a->SetFadeVisible(c.show);
    // Only the test clock moves time here, so after_ms picks the exact point on the ramp.
    clock.Advance(std::chrono::milliseconds(c.after_ms));
    int red = RedAt(10);
    EXPECT_GE(red, c.red_min);
    EXPECT_LE(red, c.red_max);
  }
}

}  // namespace
}  // namespace ui
