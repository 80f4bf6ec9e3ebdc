// A bitmap's clone is the same picture and a separate one.

#include "kit/render/bitmap.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(BitmapClone, CopiesEveryPixelAndSharesNone) {
  struct Case {
    int width;
    int height;
  };
  // The 0x5 case gives an empty bitmap: the pixel loops do nothing and only sizes are compared.
  for (const Case c : {Case{1, 1}, Case{48, 48}, Case{3, 7}, Case{0, 5}}) {
    Bitmap original(c.width, c.height);
    for (int y = 0; y < original.Height(); ++y) {
      for (int x = 0; x < original.Width(); ++x) {
        // At the origin this gives (255, 0, 0, 9), the colour the original must still hold after
        // its copy is refilled.
        original.SetPixel(x, y, Color::FromArgb(255, static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3), 9));
      }
    }
    Bitmap copy = original.Clone();
    ASSERT_EQ(copy.Width(), original.Width());
    ASSERT_EQ(copy.Height(), original.Height());
    for (int y = 0; y < copy.Height(); ++y) {
      for (int x = 0; x < copy.Width(); ++x) ASSERT_EQ(copy.Pixel(x, y), original.Pixel(x, y)) << x << "," << y;
    }
    // An empty copy has no pixel to refill or read back.
    if (copy.IsEmpty()) continue;
    copy.Fill(Color::FromArgb(255, 1, 2, 3));
    EXPECT_EQ(original.ColorAt(0, 0), Color::FromArgb(255, 0, 0, 9)) << "the original keeps its own pixels";
  }
}

}  // namespace
}  // namespace ui
