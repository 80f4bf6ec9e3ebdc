// Buttons painted through the real offscreen render context: each state's fill and picture keep the button's
// rounded corners.

#include "kit/ui/button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/render/image_cache.h"
#include "kit/render/image_png.h"
#include "kit/render/image_source.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"
#include "testing/temp_dir.h"

namespace ui {
namespace {

// kWhite is the row's bkcolor behind the buttons. kPicture is the flat colour of the generated
// picture.
constexpr std::uint32_t kWhite = 0xffffffffu;
constexpr std::uint32_t kPicture = 0xff8040c0u;

class ButtonPaintTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    // A flat 40 x 30 picture for the state-image rows, in the skin tree the cache reads.
    kit::Image picture(40, 30);
    picture.Fill(Color{kPicture});
    std::filesystem::create_directories(dir_.path() / "skin/themes/default/cef");
    // The file is written under the theme path given to cache_, so normalimage="state.png"
    // resolves to it.
    ASSERT_TRUE(kit::WritePng(picture, dir_.Host("skin/themes/default/cef/state.png")));
    // The row is 100 wide, and its 5-pixel padding leaves 90, which the 40 + 10 + 40 widths fill
    // exactly. The window's height of 40 leaves 30 for the buttons.
    window_.LoadSkin(R"(<Window size="100,40" shadowattached="false"><HBox bkcolor="#ffffffff" padding="5,5,5,5">
        <Button name="filled" width="40" height="30" borderround="16,16" normalcolor="#ff3d86f8"
                hotcolor="#ff2a9d4b" pushedcolor="#ffd03030" disabledcolor="#ff909090"/>
        <Control width="10"/>
        <Button name="pictured" width="40" height="30" borderround="16,16" normalimage="state.png"/>
      </HBox></Window>)");
    window_.ArrangeNow();
  }

  kit::Image Paint() {
    // Arranges again before each paint, because a case may have changed state (disabled, for one).
    window_.ArrangeNow();
    kit::OffscreenCanvas canvas(100, 40, kit::RenderOptions{100, "cef", &cache_});
    window_.GetRoot()->Paint(&canvas.Context(), {0, 0, 100, 40});
    return canvas.Snapshot();
  }

  // Members are built in declaration order: the image source reads the temp dir and the cache
  // reads the source, so this order has to stay.
  vztest::TempDir dir_;
  kit::DirectoryImageSource source_{dir_.Host()};
  kit::ImageCache cache_{source_, "skin/themes/default"};
  Window window_;
};

// The corner pixels lie outside the 8-pixel rounding and must show the white row behind the button; the middle
// and the straight edges are the button's own look.
void ExpectRoundedLook(const kit::Image& image, const UiRect& r, std::uint32_t look, const std::string& what) {
  // For a button at {5,5,45,35}, the white probes are (5,5), (44,5), (5,34), (44,34) and (6,6).
  // The look is expected at (25,5), (5,20) and (25,20).
  const struct {
    int x, y;
    std::uint32_t argb;
  } probes[] = {
      {r.left, r.top, kWhite},          {r.right - 1, r.top, kWhite},       {r.left, r.bottom - 1, kWhite},
      {r.right - 1, r.bottom - 1, kWhite}, {r.left + 1, r.top + 1, kWhite}, {(r.left + r.right) / 2, r.top, look},
      {r.left, (r.top + r.bottom) / 2, look}, {(r.left + r.right) / 2, (r.top + r.bottom) / 2, look},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(image.ColorAt(p.x, p.y).argb, p.argb)
        << what << " at " << p.x << "," << p.y << std::hex << " is " << image.ColorAt(p.x, p.y).argb;
  }
}

TEST_F(ButtonPaintTest, EveryStateFillStaysInsideTheRoundedCorners) {
  Control* filled = window_.FindControl(L"filled");
  ASSERT_NE(filled, nullptr);
  const struct {
    const char* state;
    std::function<void()> enter;
    std::uint32_t fill;
  } cases[] = {
      {"normal", [] {}, 0xff3d86f8u},
      {"hot", [&] { filled->FireEvent(kEventMouseEnter); }, 0xff2a9d4bu},
      {"pushed", [&] { filled->FireEvent(kEventMouseButtonDown); }, 0xffd03030u},
      {"disabled", [&] { filled->SetEnabled(false); }, 0xff909090u},
  };
  // Cases are not reset between runs, so states pile up: pushed is entered while still hot, and
  // disabled while pushed. CurrentState's priority still picks the expected look.
  for (const auto& c : cases) {
    c.enter();
    ExpectRoundedLook(Paint(), filled->GetPos(), c.fill, c.state);
  }
}

TEST_F(ButtonPaintTest, StatePictureIsClippedToTheRoundedCorners) {
  Control* pictured = window_.FindControl(L"pictured");
  ASSERT_NE(pictured, nullptr);
  ExpectRoundedLook(Paint(), pictured->GetPos(), kPicture, "the normal picture");
}

}  // namespace
}  // namespace ui
