// Pictures named by skin descriptors, painted through a real canvas from the small pictures in testdata/skin/:
//   cef/skin/images/quad.png        4x4, quarters red | green over blue | white
//   cef/skin/images/quad@150.png    6x6, quarters yellow | cyan over magenta | black (tells the variant apart)
//   cef/skin/images/nine.png        6x6 in 2x2 blocks: red corners, green edges, blue centre (9-slice)
//   cef/skin/images/stripe.png      2x2, black column then white column (tiling)
//   cef/skin/images/half_alpha.png  2x2 red at alpha 128
//   cef/skin/images/spinner.gif     three 4x4 frames red, green, blue, 100 ms each
//   cef/skin/images/not_a_picture.png  text
//   cef/dot.png 1x1 orange; public/pub.png 2x2 purple
#include "kit/render/image_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/render/decoded_image.h"
#include "kit/render/image_png.h"
#include "kit/render/image_source.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/render/render_test_support.h"
#include "platform/fs/path_map.h"
#include "testing/temp_dir.h"

namespace kit {
namespace {

constexpr std::uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff,
                        kBlack = 0xff000000, kYellow = 0xffffff00, kCyan = 0xff00ffff, kMagenta = 0xffff00ff,
                        kOrange = 0xffff8000, kPurple = 0xff800080, kClear = 0;

using rendertest::TestData;

struct Probe {
  int x;
  int y;
  std::uint32_t argb;
};

void ExpectProbes(const Image& image, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    const ui::Color got = image.ColorAt(p.x, p.y);
    const ui::Color want{p.argb};
    const bool close = std::abs(got.A() - want.A()) <= 2 && (want.A() == 0 || (std::abs(got.R() - want.R()) <= 3 &&
                                                                               std::abs(got.G() - want.G()) <= 3 &&
                                                                               std::abs(got.B() - want.B()) <= 3));
    EXPECT_TRUE(close) << "at " << p.x << "," << p.y << std::hex << " got " << got.argb << " want " << p.argb;
  }
}

class ImageCacheTest : public testing::Test {
 protected:
  DirectoryImageSource source_{TestData()};
  ImageCache cache_{source_, "skin/themes/default"};

  Image Paint(const std::wstring& descriptor, int dpi, ui::UiRect control, ui::UiSize canvas, bool* painted,
              int frame = 0) {
    OffscreenCanvas c(canvas.cx, canvas.cy, RenderOptions{dpi, "cef", &cache_});
    *painted = c.Context().DrawImage(control, descriptor, frame);
    return c.Snapshot();
  }
};

TEST_F(ImageCacheTest, PaintsDescriptorRules) {
  struct Case {
    const wchar_t* descriptor;
    int dpi;
    ui::UiRect control;
    ui::UiSize canvas;
    bool painted;
    std::vector<Probe> probes;
  } const cases[] = {
      // A plain path stretches the whole picture over the control.
      {L"skin/images/quad.png", 100, {0, 0, 8, 8}, {8, 8}, true, {{1, 1, kRed}, {6, 1, kGreen}, {1, 6, kBlue}, {6, 6, kWhite}}},
      {L"./skin/images/quad.png", 100, {2, 2, 6, 6}, {8, 8}, true, {{2, 2, kRed}, {5, 5, kWhite}, {1, 1, kClear}, {6, 6, kClear}}},
      // The @150 variant wins at 150 %; at 125 % without a variant the plain file is drawn scaled.
      {L"skin\\images\\quad.png", 150, {0, 0, 6, 6}, {6, 6}, true, {{0, 0, kYellow}, {5, 0, kCyan}, {0, 5, kMagenta}, {5, 5, kBlack}}},
      {L"skin/images/quad.png", 125, {0, 0, 10, 10}, {10, 10}, true, {{1, 1, kRed}, {8, 8, kWhite}}},
      // source is in design units of the picture, scaled by the variant's own factor.
      {L"file='skin/images/quad.png' source='2,0,4,2'", 100, {0, 0, 8, 8}, {8, 8}, true, {{0, 0, kGreen}, {7, 7, kGreen}}},
      {L"file='skin/images/quad.png' source='2,0,4,2'", 150, {0, 0, 8, 8}, {8, 8}, true, {{0, 0, kCyan}, {7, 7, kCyan}}},
      {L"file='skin/images/quad.png' source='0,2,2,4' sourcescale='true'", 125, {0, 0, 4, 4}, {4, 4}, true, {{0, 0, kBlue}, {3, 3, kBlue}}},
      // dest is relative to the control and scaled by the window's DPI; nothing is drawn outside it.
      {L"file='skin/images/quad.png' dest='2,2,6,6'", 100, {1, 1, 11, 11}, {12, 12}, true,
       {{3, 3, kRed}, {6, 6, kWhite}, {2, 2, kClear}, {7, 7, kClear}}},
      {L"file='skin/images/quad.png' dest='2,2,6,6'", 150, {0, 0, 10, 10}, {10, 10}, true,
       {{3, 3, kYellow}, {8, 8, kBlack}, {2, 2, kClear}, {9, 9, kClear}}},
      {L"file='skin/images/quad.png' dest='6,6,12,12'", 100, {0, 0, 8, 8}, {10, 10}, true, {{7, 7, kRed}, {8, 8, kClear}}},
      // 9-slice: corners keep their size, edges and centre stretch.
      {L"file='skin/images/nine.png' corner='2,2,2,2'", 100, {0, 0, 20, 10}, {20, 10}, true,
       {{0, 0, kRed}, {1, 1, kRed}, {19, 9, kRed}, {18, 0, kRed}, {2, 0, kGreen}, {10, 1, kGreen}, {0, 5, kGreen},
        {19, 2, kGreen}, {2, 2, kBlue}, {17, 7, kBlue}, {10, 8, kGreen}}},
      {L"file='skin/images/nine.png' corner='2,2,2,2'", 200, {0, 0, 24, 16}, {24, 16}, true,
       {{3, 3, kRed}, {20, 12, kRed}, {4, 4, kBlue}, {19, 11, kBlue}, {12, 1, kGreen}, {1, 8, kGreen}}},
      // Tiling repeats the picture at its own size instead of stretching it.
      {L"file='skin/images/stripe.png' xtiled='true'", 100, {0, 0, 10, 2}, {10, 2}, true,
       {{0, 0, kBlack}, {1, 0, kWhite}, {2, 1, kBlack}, {9, 1, kWhite}}},
      {L"file='skin/images/stripe.png'", 100, {0, 0, 10, 2}, {10, 2}, true, {{0, 0, kBlack}, {9, 1, kWhite}}},
      {L"file='skin/images/stripe.png' ytiled='true'", 100, {0, 0, 10, 4}, {10, 4}, true, {{0, 3, kBlack}, {9, 0, kWhite}, {0, 0, kBlack}, {9, 3, kWhite}}},
      // fade and the picture's own alpha.
      {L"file='skin/images/quad.png' fade='128'", 100, {0, 0, 4, 4}, {4, 4}, true, {{0, 0, 0x80ff0000}, {3, 3, 0x80ffffff}}},
      {L"file='skin/images/quad.png' fade='0'", 100, {0, 0, 4, 4}, {4, 4}, false, {{0, 0, kClear}}},
      {L"skin/images/half_alpha.png", 100, {0, 0, 2, 2}, {2, 2}, true, {{1, 1, 0x80ff0000}}},
      // Folder-relative names and the shared public folder.
      {L"dot.png", 100, {0, 0, 3, 3}, {3, 3}, true, {{1, 1, kOrange}}},
      {L"../public/pub.png", 100, {0, 0, 3, 3}, {3, 3}, true, {{2, 2, kPurple}}},
      // Nothing to draw: a missing file, bytes that are no picture, a source outside the picture.
      {L"skin/images/missing.png", 100, {0, 0, 3, 3}, {3, 3}, false, {{1, 1, kClear}}},
      {L"skin/images/not_a_picture.png", 100, {0, 0, 3, 3}, {3, 3}, false, {{1, 1, kClear}}},
      {L"file='skin/images/quad.png' source='10,10,20,20'", 100, {0, 0, 3, 3}, {3, 3}, false, {{1, 1, kClear}}},
      {L"file='skin/images/quad.png", 100, {0, 0, 3, 3}, {3, 3}, false, {{1, 1, kClear}}},
      {L"../../../secret.png", 100, {0, 0, 3, 3}, {3, 3}, false, {{1, 1, kClear}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " at " << c.dpi << "%");
    bool painted = false;
    const Image image = Paint(c.descriptor, c.dpi, c.control, c.canvas, &painted);
    EXPECT_EQ(painted, c.painted);
    ExpectProbes(image, c.probes);
  }
}

TEST_F(ImageCacheTest, ReportsSizeAndVariant) {
  ui::ImageInfo info;
  ASSERT_TRUE(cache_.Info(L"skin/images/quad.png", "cef", 150, &info));
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.variant_scale, 150);
  ASSERT_TRUE(cache_.Info(L"skin/images/quad.png", "cef", 200, &info));
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.variant_scale, 100);
  EXPECT_EQ(info.frame_count, 1);
  EXPECT_FALSE(cache_.Info(L"skin/images/missing.png", "cef", 100, &info));
}

TEST_F(ImageCacheTest, MissingPictureIsTracedOncePerPath) {
  testing::internal::CaptureStderr();
  bool painted = true;
  for (int i = 0; i < 3; ++i) Paint(L"skin/images/missing.png", 100, {0, 0, 2, 2}, {2, 2}, &painted);
  const std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(painted);
  size_t count = 0;
  for (size_t at = traced.find("missing.png"); at != std::string::npos; at = traced.find("missing.png", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << traced;
}

TEST_F(ImageCacheTest, GifFramesAreAllDecodedInOrder) {
  ui::ImageInfo info;
  ASSERT_TRUE(cache_.Info(L"skin/images/spinner.gif", "cef", 100, &info));
  EXPECT_EQ(info.frame_count, 3);
  EXPECT_EQ(info.frame_delays_ms, (std::vector<int>{100, 100, 100}));
  const DecodedImage* gif = cache_.Find(L"skin/images/spinner.gif", "cef", 100);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->DelayMs(0), 100);
  const std::uint32_t expected[] = {kRed, kGreen, kBlue, kRed};  // frame 3 wraps to the first
  for (int frame = 0; frame < 4; ++frame) {
    bool painted = false;
    const Image image = Paint(L"skin/images/spinner.gif", 100, {0, 0, 4, 4}, {4, 4}, &painted, frame);
    EXPECT_TRUE(painted);
    ExpectProbes(image, {{2, 2, expected[frame]}});
  }
}

TEST(GifFrameCountTest, WalksBlocksAndRefusesBrokenOnes) {
  std::string gif;
  ASSERT_TRUE(DirectoryImageSource(TestData()).ReadSkinFile("skin/themes/default/cef/skin/images/spinner.gif", &gif));
  EXPECT_EQ(CountGifFrames(gif), 3);
  EXPECT_EQ(CountGifFrames(gif.substr(0, gif.size() - 1)), 3);  // no trailer
  EXPECT_EQ(CountGifFrames(gif.substr(0, 20)), 0);
  EXPECT_EQ(CountGifFrames("GIF89a"), 0);
  // Frames with local colour tables whose bytes look like block markers.
  std::string local = std::string("GIF89a") + std::string("\x02\x00\x02\x00\x00\x00\x00", 7);
  for (int frame = 0; frame < 2; ++frame) {
    local += std::string("\x2C\0\0\0\0\x02\0\x02\0\x80", 10);  // 2-entry local table follows
    local += std::string("\x2C\x21\x3B\x2C\x2C\x21", 6);
    local += std::string("\x02\x02\x44\x01\x00", 5);  // LZW size, one sub-block, terminator
  }
  local += "\x3B";
  EXPECT_EQ(CountGifFrames(local), 2);
  EXPECT_EQ(CountGifFrames("\x89PNG\r\n\x1a\n0123456789"), 0);
}

TEST(DecodeImageTest, RefusesPicturesLargerThanAScreen) {
  vztest::TempDir dir;
  for (const auto& [width, decodes] : {std::pair{8192, true}, std::pair{8193, false}}) {
    ASSERT_TRUE(WritePng(Image(width, 1), dir.Host("wide.png")));
    std::string bytes;
    ASSERT_TRUE(DirectoryImageSource(dir.Host()).ReadSkinFile("wide.png", &bytes));
    EXPECT_EQ(DecodeImage(bytes, 100).has_value(), decodes) << width;
  }
  EXPECT_FALSE(DecodeImage("", 100).has_value());
}

TEST_F(ImageCacheTest, DrivePathsAreHostFiles) {
  vztest::TempDir dir;
  Image quad(2, 2);
  quad.Fill(ui::Color{kMagenta});
  ASSERT_TRUE(WritePng(quad, dir.Host("icon.png")));
  platform::fs::SetDriveFolder(L'Q', dir.Host());
  bool painted = false;
  const Image image = Paint(L"Q:\\icon.png", 100, {0, 0, 3, 3}, {3, 3}, &painted);
  platform::fs::SetDriveFolder(L'Q', "");
  EXPECT_TRUE(painted);
  ExpectProbes(image, {{1, 1, kMagenta}});
}

TEST_F(ImageCacheTest, PicturesAt150Percent) {
  OffscreenCanvas canvas(120, 60, RenderOptions{150, "cef", &cache_});
  ui::IRenderContext& rc = canvas.Context();
  rc.FillRect({0, 0, 120, 60}, ui::Color{0xffffffff});
  EXPECT_TRUE(rc.DrawImage({4, 4, 56, 28}, L"file='skin/images/nine.png' corner='2,2,2,2'"));
  EXPECT_TRUE(rc.DrawImage({64, 4, 116, 28}, L"file='skin/images/stripe.png' xtiled='true' fade='160'"));
  EXPECT_TRUE(rc.DrawImage({4, 32, 28, 56}, L"skin/images/quad.png"));
  EXPECT_TRUE(rc.DrawImage({32, 32, 56, 56}, L"file='skin/images/quad.png' source='0,0,2,2' dest='3,3,21,21'"));
  EXPECT_TRUE(rc.DrawImage({64, 32, 88, 56}, L"skin/images/spinner.gif", 1));
  EXPECT_TRUE(rc.DrawImage({92, 32, 116, 56}, L"file='../public/pub.png' corner='1,1,1,1'"));
  rendertest::ExpectMatchesReference(canvas.Snapshot(), "pictures_150.png");
}

}  // namespace
}  // namespace kit
