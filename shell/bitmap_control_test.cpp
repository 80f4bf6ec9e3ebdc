// A bitmap control painted offscreen: what shows where its picture, its background and the space around meet.

#include "shell/bitmap_control.h"

#include <gtest/gtest.h>

#include "kit/render/offscreen_canvas.h"

namespace {

// ARGB values with full alpha for the two painted colours; kNothing is what the tests expect where
// nothing was painted on the fresh canvas.
constexpr ui::Color kBackground{0xff2060c0};
constexpr ui::Color kPicture{0xffe03020};
constexpr ui::Color kNothing{0x00000000};

ui::Bitmap SolidBitmap(int width, int height, ui::Color colour) {
  ui::Bitmap bitmap(width, height);
  bitmap.Fill(colour);
  return bitmap;
}

// The control sits at (2,2)-(10,10) of a 12 × 12 canvas, over a blue background.
class BitmapControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control_.SetBkColor(L"#ff2060c0");
    control_.SetPos({2, 2, 10, 10});
  }
  // Each call paints into a fresh 12 × 12 canvas with the whole canvas as the paint rect, so
  // nothing from an earlier paint can remain.
  kit::Image Paint() {
    kit::OffscreenCanvas canvas(12, 12, kit::RenderOptions{});
    control_.Paint(&canvas.Context(), {0, 0, 12, 12});
    return canvas.Snapshot();
  }
  BitmapControl control_;
};

struct SizeCase {
  const char* what;
  int width;
  int height;
  // Probes: a point and the colour expected there.
  std::vector<std::pair<ui::CPoint, ui::Color>> probes;
};

TEST_F(BitmapControlTest, PaintsThePictureUnscaledFromTheTopLeftCutAtTheEdges) {
  // Worked: "smaller" 3 × 5 at (2,2) covers x 2–4, y 2–6, so (4,6) is picture while (5,6) and
  // (4,7) show the background; "larger" 20 × 30 is cut to the control's 8 × 8, so (9,9) is picture
  // and x or y of 10 stays untouched; "wider only" 9 × 2 is cut to 8 wide and covers rows 2–3.
  const SizeCase cases[] = {
      {"same size", 8, 8, {{{2, 2}, kPicture}, {{9, 9}, kPicture}, {{10, 10}, kNothing}, {{1, 1}, kNothing}}},
      {"smaller", 3, 5,
       {{{2, 2}, kPicture}, {{4, 6}, kPicture}, {{5, 6}, kBackground}, {{4, 7}, kBackground}, {{9, 9}, kBackground}}},
      {"larger", 20, 30, {{{9, 9}, kPicture}, {{10, 5}, kNothing}, {{5, 10}, kNothing}, {{11, 11}, kNothing}}},
      {"wider only", 9, 2, {{{9, 3}, kPicture}, {{10, 3}, kNothing}, {{5, 4}, kBackground}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    control_.SetBitmap(SolidBitmap(c.width, c.height, kPicture));
    kit::Image image = Paint();
    for (const auto& [point, colour] : c.probes) {
      EXPECT_EQ(image.ColorAt(point.x, point.y).argb, colour.argb) << "at " << point.x << "," << point.y;
    }
  }
}

TEST_F(BitmapControlTest, WithoutAPictureItPaintsAsAPlainControl) {
  EXPECT_FALSE(control_.HasBitmap());
  EXPECT_EQ(Paint().ColorAt(5, 5).argb, kBackground.argb);

  control_.SetBitmap(SolidBitmap(8, 8, kPicture));
  ASSERT_TRUE(control_.HasBitmap());
  // A new picture replaces the old one; an empty one clears the control.
  control_.SetBitmap(SolidBitmap(4, 4, ui::Color{0xff10a040}));
  kit::Image replaced = Paint();
  EXPECT_EQ(replaced.ColorAt(3, 3).argb, 0xff10a040u);
  // (7,7) lies outside the new 4 × 4 picture, which covers x and y 2–5, so it must show the
  // background and not the earlier 8 × 8 picture.
  EXPECT_EQ(replaced.ColorAt(7, 7).argb, kBackground.argb) << "nothing of the previous picture is left";

  control_.SetBitmap(ui::Bitmap());
  EXPECT_FALSE(control_.HasBitmap());
  EXPECT_EQ(Paint().ColorAt(3, 3).argb, kBackground.argb);
}

TEST_F(BitmapControlTest, PaintsNothingOutsideTheAskedRect) {
  control_.SetBitmap(SolidBitmap(8, 8, kPicture));
  kit::OffscreenCanvas canvas(12, 12, kit::RenderOptions{});
  // The paint rect starts at x 10, where the control's rect ends, so the two do not intersect and
  // Paint returns before drawing anything, background included.
  control_.Paint(&canvas.Context(), {10, 0, 12, 12});
  EXPECT_EQ(canvas.Snapshot().ColorAt(5, 5).argb, kNothing.argb);
}

}  // namespace
