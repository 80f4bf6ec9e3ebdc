// Controls painted through the real offscreen render context: what shows where, in what order, clipped how.

#include <gtest/gtest.h>

#include "kit/render/offscreen_canvas.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/label.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/progress.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// Arranges the window, paints its root into an offscreen canvas of the given size, and records
// that paint's missing-glyph count.
class PaintTest : public KitUiTest {
 protected:
  kit::Image Paint(Window& window, int width, int height) {
    // Controls only have their rects after an arrange, and paint draws at those rects.
    window.ArrangeNow();
    kit::OffscreenCanvas canvas(width, height, kit::RenderOptions{});
    window.GetRoot()->Paint(&canvas.Context(), {0, 0, width, height});
    missing_glyphs_ = canvas.Context().MissingGlyphCount();
    return canvas.Snapshot();
  }
  int missing_glyphs_ = 0;
};

TEST_F(PaintTest, BackgroundsClipsOrderAndOpacity) {
  Window window;
  window.LoadSkin(R"(<Window size="100,60" shadowattached="false"><Box bkcolor="#ffffffff">
      <HBox width="50" height="20" bkcolor="#ff0000ff"><Control width="80" bkcolor="#ffff0000"/></HBox>
      <Control width="20" height="20" halign="right" bkcolor="#ff00ff00"/>
      <Control name="hidden_later" width="20" height="20" halign="right" bkcolor="#ff000000"/>
      <Control width="20" height="20" valign="bottom" bkcolor="#ff000000" alpha="128"/>
      <Control width="20" height="20" valign="bottom" halign="right" bordersize="2" bordercolor="#ff0000ff"/>
    </Box></Window>)");
  // Hidden after an arrange: it keeps its last rect, which must not be painted.
  window.ArrangeNow();
  window.FindControl(L"hidden_later")->SetVisible(false);
  kit::Image image = Paint(window, 100, 60);
  // Each case is a point, the colour expected there, and why. Box children overlap, so a later
  // child paints over an earlier one: the black of hidden_later would cover the green at (90,10)
  // if it were painted.
  const std::tuple<int, int, std::uint32_t, const char*> cases[] = {
      {10, 10, 0xffff0000, "the child paints over its box"},
      {60, 10, 0xffffffff, "the part past its box is clipped away"},
      {90, 10, 0xff00ff00, "a hidden later sibling paints nothing"},
      {10, 50, 0xff7f7f7f, "alpha 128 over white"},
      {81, 41, 0xff0000ff, "the border is inside the rect"},
      {90, 50, 0xffffffff, "a border without a fill leaves the inside"},
  };
  for (const auto& [x, y, argb, why] : cases) {
    Color c = image.ColorAt(x, y);
    // Only RGB is compared, within 2 per channel for blending rounding. Black at alpha 128 over
    // white gives 255 - 128 = 127, which is 0x7f.
    EXPECT_NEAR(c.R(), Color{argb}.R(), 2) << why;
    EXPECT_NEAR(c.G(), Color{argb}.G(), 2) << why;
    EXPECT_NEAR(c.B(), Color{argb}.B(), 2) << why;
  }
}

TEST_F(PaintTest, ChineseLabelsHaveEveryGlyphAndTheirMeasuredSize) {
  // Real font measuring and shaping, so the missing-glyph count shows whether the fonts cover the
  // six CJK characters.
  GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  Window window;
  window.LoadSkin(R"(<Window size="200,40" shadowattached="false"><HBox bkcolor="#ffffffff">
      <Label name="soft_name" text="澄川软件管家" font="system_14" normaltextcolor="#ff000000"/></HBox></Window>)");
  kit::Image image = Paint(window, 200, 40);
  EXPECT_EQ(missing_glyphs_, 0);
  UiRect label = window.FindControl(L"soft_name")->GetPos();
  // Each glyph at a 14 px font should be between 10 and 20 px wide.
  EXPECT_GT(label.Width(), 6 * 10) << "six CJK glyphs at 14 px";
  EXPECT_LT(label.Width(), 6 * 20);
  int dark = 0;
  for (int y = label.top; y < label.bottom; ++y) {
    for (int x = label.left; x < label.right; ++x) dark += image.ColorAt(x, y).R() < 128;
  }
  EXPECT_GT(dark, 50) << "the text was drawn inside the label";
  // Row 20 from two pixels past the label's right edge to the canvas edge must stay white.
  for (int x = label.right + 2; x < 200; ++x) ASSERT_EQ(image.ColorAt(x, 20).R(), 255) << "nothing right of it";
}


TEST_F(PaintTest, ProgressFillsItsShareOfTheRange) {
  Window window;
  window.LoadSkin(R"(<Window size="100,40" shadowattached="false"><VBox bkcolor="#ffffffff">
      <Progress name="bar" height="20" min="0" max="100" value="150" progresscolor="#ff3d86f8" bkcolor="#ffeeeeee"/>
      <Progress name="column" width="10" height="20" horizontal="false" min="10" max="30" progresscolor="#ff000000"/>
    </VBox></Window>)");
  auto* bar = static_cast<Progress*>(window.FindControl(L"bar"));
  auto* column = static_cast<Progress*>(window.FindControl(L"column"));
  // min and max come before value in the skin, so 150 is clamped to 100 when it is set.
  EXPECT_EQ(bar->GetValue(), 100) << "held at the end of the range";
  bar->SetValue(42);
  column->SetValue(15);
  kit::Image image = Paint(window, 100, 40);
  // The bar is filled 42/100 of 100 px, which is 42. The column is filled (15-10)/(30-10) = 0.25
  // of 20 px, which is 5 px up from its bottom at 40.
  EXPECT_EQ(bar->GetFilledRect(), (UiRect{0, 0, 42, 20}));
  EXPECT_EQ(column->GetFilledRect(), (UiRect{0, 35, 10, 40}));
  EXPECT_EQ(image.ColorAt(41, 10), Color{0xff3d86f8});
  // Column 41 is the last filled one and column 42 shows the bar's bkcolor.
  EXPECT_EQ(image.ColorAt(42, 10), Color{0xffeeeeee});
  EXPECT_EQ(image.ColorAt(5, 36), Color{0xff000000});
  // The column has no bkcolor, so the VBox's white shows above its fill.
  EXPECT_EQ(image.ColorAt(5, 33), Color{0xffffffff});
}

TEST_F(PaintTest, RingFillsClockwiseFromTwelve) {
  Window window;
  window.LoadSkin(R"(<Window size="80,80" shadowattached="false"><Box bkcolor="#ffffffff">
      <CircleProgress name="img_loading" width="80" height="80" circlewidth="8" bgcolor="#ffd9e6f4" fgcolor="#ff3d86f8"
        min="1" max="101" value="26"/></Box></Window>)");
  auto* ring = static_cast<CircleProgress*>(window.FindControl(L"img_loading"));
  // (26-1)/(101-1) = 0.25 of a full turn, which is 90 degrees.
  EXPECT_DOUBLE_EQ(ring->GetSweepDegrees(), 90);
  kit::Image image = Paint(window, 80, 80);
  // Centre (40,40), outer radius 40, and an 8 px ring. The point (60,10) is about 36 px from the
  // centre, inside the ring and in its first quarter.
  const std::tuple<int, int, std::uint32_t, const char*> cases[] = {
      {60, 10, 0xff3d86f8, "the first quarter, right of twelve, is filled"},
      {20, 10, 0xffd9e6f4, "left of twelve is still track"},
      {60, 70, 0xffd9e6f4, "past three o'clock is track"},
      {40, 40, 0xffffffff, "the middle stays empty"},
  };
  for (const auto& [x, y, argb, why] : cases) {
    Color c = image.ColorAt(x, y);
    // A wider tolerance of 8 allows for anti-aliased arc edges. Green is not compared.
    EXPECT_NEAR(c.R(), Color{argb}.R(), 8) << why;
    EXPECT_NEAR(c.B(), Color{argb}.B(), 8) << why;
  }
}

TEST_F(PaintTest, NativeChildShowsAPlaceholderAndTakesNoKitInput) {
  Window window;
  window.LoadSkin(R"(<Window size="100,40" shadowattached="false"><HBox name="page" bkcolor="#ffffffff">
      <Control width="20"/><NativeChildControl name="cef_control"/></HBox></Window>)", [](const std::wstring& tag) {
    return tag == L"NativeChildControl" ? new NativeChildControl : nullptr;
  });
  kit::Image image = Paint(window, 100, 40);
  // The 20 px control takes the HBox's left edge, and the native child stretches over the rest.
  EXPECT_EQ(window.FindControl(L"cef_control")->GetPos(), (UiRect{20, 0, 100, 40}));
  EXPECT_EQ(image.ColorAt(60, 20), NativeChildControl::kPlaceholderFill);
  // The placeholder's border is drawn on its left edge, at x=20.
  EXPECT_EQ(image.ColorAt(20, 20), NativeChildControl::kPlaceholderBorder);
  EXPECT_EQ(image.ColorAt(10, 20), Color{0xffffffff});
  // The native child is not mouse enabled, so a hit inside it finds the HBox beneath.
  EXPECT_EQ(window.FindControlAt({60, 20})->GetName(), L"page");
  window.FindControl(L"cef_control")->SetVisible(false);
  image = Paint(window, 100, 40);
  // Once hidden, the native child paints nothing and the page's white shows.
  EXPECT_EQ(image.ColorAt(60, 20), Color{0xffffffff});
}

}  // namespace
}  // namespace ui
