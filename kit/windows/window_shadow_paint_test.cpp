// The shadow band of a window's own painting: the skin's picture, 9-sliced by its corner over the outer rect and
// scaled with the window, or the kit's gradient when the skin gives none or its picture cannot be drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/nbase/message_loop.h"
#include "kit/render/image_cache.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/test_pictures.h"
#include "kit/windows/test_skin_form.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
namespace {

constexpr std::uint32_t kCorner = 0xffff0000;
constexpr std::uint32_t kEdge = 0xff00ff00;
constexpr std::uint32_t kMiddle = 0xff0000ff;
constexpr std::uint32_t kContent = 0xffffffff;

// 12x12: 4x4 corners, edges between them, a middle, each one colour, so every pixel of the band tells which piece
// of the picture landed there.
kit::Image BandPicture() {
  kit::Image image(12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int outer_axes = (x < 4 || x >= 8 ? 1 : 0) + (y < 4 || y >= 8 ? 1 : 0);
      const std::uint32_t colours[] = {kMiddle, kEdge, kCorner};
      image.SetPixel(x, y, Color{colours[outer_axes]});
    }
  }
  return image;
}

class WindowShadowPaintTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    pictures_.Put("band.png", kit::test::MakePng(BandPicture()));
    WindowImplBase::SetImageCache(&cache_);
  }
  void TearDown() override {
    WindowImplBase::SetImageCache(nullptr);
    loop_.reset();
    DpiManager::SetScale(100);
    KitUiTest::TearDown();
  }
  // The whole outer picture of a 20x20 window with a 4-unit band and the given <Window> attributes.
  kit::Image Paint(const std::string& window_attributes) {
    skin_files_[L"cef/shadow.xml"] = R"(<Window size="20,20" shadowcorner="4,4,4,4" )" + window_attributes +
                                     R"(><VBox bkcolor="#ffffffff"/></Window>)";
    auto* form = new TestSkinForm(L"ShadowForm", L"shadow.xml");  // the kit owns it once created
    EXPECT_NE(form->Create(nullptr, L"shadow", WS_POPUP, 0), nullptr);
    kit::Image image = form->PaintToImage(true);
    form->Close();
    loop_->RunUntilIdle();
    return image;
  }

  std::unique_ptr<nbase::MessageLoop> loop_ =
      std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  kit::test::MemoryImageSource pictures_;
  kit::ImageCache cache_{pictures_, "skin/themes/default"};
};

TEST_F(WindowShadowPaintTest, BandShowsTheSkinsPictureNineSlicedAndScaled) {
  struct Probe {
    int x;
    int y;
    std::uint32_t argb;
  };
  struct Case {
    const char* why;
    int dpi;
    int outer;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"100 %: 4-pixel corners", 100, 28,
       {{1, 1, kCorner}, {3, 3, kCorner}, {26, 26, kCorner}, {14, 1, kEdge}, {1, 14, kEdge}, {26, 14, kEdge},
        {14, 14, kContent}}},
      {"150 %: the corners grow to 6 pixels with the band", 150, 42,
       {{1, 1, kCorner}, {4, 4, kCorner}, {37, 37, kCorner}, {21, 1, kEdge}, {1, 21, kEdge}, {40, 21, kEdge},
        {21, 21, kContent}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DpiManager::SetScale(c.dpi);
    kit::Image image = Paint(R"(shadowimage="file='skin/images/band.png' corner='4,4,4,4'")");
    ASSERT_EQ(image.Width(), c.outer);
    ASSERT_EQ(image.Height(), c.outer);
    for (const Probe& p : c.probes) {
      const std::uint32_t painted = image.Pixel(p.x, p.y);
      EXPECT_EQ(painted, p.argb) << "at " << p.x << "," << p.y << ": " << std::hex << painted;
    }
  }
}

TEST_F(WindowShadowPaintTest, PictureThatCannotBeDrawnLeavesTheGradient) {
  const kit::Image gradient = Paint("");
  ASSERT_GT(gradient.Pixel(1, 14) >> 24, 0u) << "the gradient band is not empty";
  ASSERT_EQ(gradient.Pixel(1, 14) >> 24, gradient.Pixel(14, 1) >> 24);
  const char* const broken[] = {
      R"(shadowimage="file='skin/images/missing.png' corner='4,4,4,4'")",
      R"(shadowimage="file='skin/images/band.png' source='40,40,50,50'")",
  };
  for (const char* attributes : broken) {
    SCOPED_TRACE(attributes);
    const kit::Image image = Paint(attributes);
    ASSERT_EQ(image.Width(), gradient.Width());
    ASSERT_EQ(image.Height(), gradient.Height());
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        ASSERT_EQ(image.Pixel(x, y), gradient.Pixel(x, y)) << "at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace ui
