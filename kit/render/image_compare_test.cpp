#include "kit/render/image_compare.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/render/image_png.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace kit {
namespace {

// A 50x20 picture (1000 pixels) with a gradient, so every pixel differs from its neighbours.
Image Sample() {
  Image image(50, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 50; ++x) image.SetPixel(x, y, ui::Color::FromArgb(255, x * 5, y * 12, 100));
  }
  return image;
}

// Adds delta to the blue channel of the first n pixels.
Image Changed(int n, int delta) {
  Image image = Sample();
  for (int i = 0; i < n; ++i) image.Row(i / 50)[i % 50] += static_cast<std::uint32_t>(delta);
  return image;
}

// A plain picture, so only the shape can tell two of them apart.
Image Plain(int width, int height) {
  Image image(width, height);
  image.Fill(ui::Color{0xff808080});
  return image;
}

// A window-sized picture, plain but for the marks a test puts on it.
Image Window() {
  Image image(1010, 673);
  image.Fill(ui::Color{0xfff4f8fc});
  return image;
}

// `picture` with a w x h block of another colour at (x, y): a small widget, or the lack of one.
Image WithBlock(Image picture, int x, int y, int w, int h, ui::Color colour) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) picture.SetPixel(col, row, colour);
  }
  return picture;
}

TEST(ImageCompareTest, EveryPixelMustMatchWithinARasterisersRounding) {
  struct Case {
    const char* what;
    Image actual;
    Image expected;
    bool within;
  };
  const ui::Color arrow{0xff999999};
  Case cases[] = {
      {"identical", Sample(), Sample(), true},
      {"every pixel off by 2", Changed(1000, 2), Sample(), true},
      {"one pixel off by 3", Changed(1, 3), Sample(), false},
      {"a combo's 8x4 arrow missing from a whole window", Window(), WithBlock(Window(), 980, 93, 8, 4, arrow), false},
      {"one anti-aliased edge pixel a step lighter", WithBlock(Window(), 500, 300, 1, 1, ui::Color{0xfff2f6fa}),
       Window(), true},
      {"a faint 1 px border missing", Window(), WithBlock(Window(), 100, 100, 200, 1, ui::Color{0xffe6ebf0}), false},
      {"other size", Image(50, 21), Sample(), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompareImages(c.actual, c.expected).Within(CompareTolerance{}), c.within);
  }
  EXPECT_FALSE(CompareImages(Plain(100, 10), Plain(50, 20)).Within({}));
  EXPECT_EQ(CompareImages(Changed(3, 7), Sample()).max_channel_delta, 7);
  EXPECT_EQ(CompareImages(Changed(3, 7), Sample()).differing_pixels, 3);
  // An outside renderer's picture may be given a share of pixels that differ.
  EXPECT_TRUE(CompareImages(Changed(10, 50), Sample()).Within({2, 0.01}));
  EXPECT_FALSE(CompareImages(Changed(11, 50), Sample()).Within({2, 0.01}));
}

TEST(ImageCompareTest, PngRoundTripKeepsPixels) {
  vztest::TempDir dir;
  Image image = Sample();
  image.SetPixel(0, 0, ui::Color{0x80336699});
  image.SetPixel(1, 0, ui::Color{0x00000000});
  ASSERT_TRUE(WritePng(image, dir.Host("a.png")));
  const auto back = ReadPng(dir.Host("a.png"));
  ASSERT_TRUE(back.has_value());
  const ImageDifference d = CompareImages(*back, image, CompareTolerance{1, 0.0});
  EXPECT_TRUE(d.Within(CompareTolerance{1, 0.0})) << d.max_channel_delta;
  EXPECT_FALSE(ReadPng(dir.Host("missing.png")).has_value());
  EXPECT_FALSE(WritePng(Image(), dir.Host("empty.png")));
}

TEST(ImageCompareTest, MismatchWritesActualAndDiffPictures) {
  vztest::TempDir dir;
  ASSERT_TRUE(WritePng(Sample(), dir.Host("ref.png")));
  std::string message;
  EXPECT_TRUE(MatchesReferenceImage(Changed(1000, 2), dir.Host("ref.png"), dir.Host("out"), &message));
  EXPECT_FALSE(std::filesystem::exists(dir.Host("out/ref.actual.png")));

  EXPECT_FALSE(MatchesReferenceImage(Changed(10, 50), dir.Host("ref.png"), dir.Host("out"), &message));
  EXPECT_NE(message.find("10 of 1000"), std::string::npos) << message;
  const auto actual = ReadPng(dir.Host("out/ref.actual.png"));
  const auto diff = ReadPng(dir.Host("out/ref.diff.png"));
  ASSERT_TRUE(actual && diff);
  EXPECT_TRUE(CompareImages(*actual, Changed(10, 50)).Within({}));
  EXPECT_EQ(diff->ColorAt(9, 0), ui::Color{0xffff0000});
  EXPECT_NE(diff->ColorAt(10, 0), ui::Color{0xffff0000});

  EXPECT_FALSE(MatchesReferenceImage(Sample(), dir.Host("none.png"), dir.Host("out"), &message));
  EXPECT_TRUE(std::filesystem::exists(dir.Host("out/none.actual.png")));
}

TEST(ImageCompareTest, UpdateModeWritesTheReference) {
  vztest::TempDir dir;
  vztest::ScopedEnv update("VZ_UPDATE_REFERENCE_IMAGES", "1");
  std::string message;
  EXPECT_TRUE(MatchesReferenceImage(Sample(), dir.Host("new.png"), dir.Host("out"), &message));
  const auto written = ReadPng(dir.Host("new.png"));
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(CompareImages(*written, Sample()).Within({}));
}

}  // namespace
}  // namespace kit
