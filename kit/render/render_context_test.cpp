// Painting primitives through the offscreen canvas: pixel rules that controls rely on, and one reviewed picture.
#include "kit/render/cairo_render_context.h"

#include <gtest/gtest.h>

#include "kit/render/image_source.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/render/render_test_support.h"

namespace kit {
namespace {

// Colours are ARGB with the alpha in the top byte, so these two are opaque.
constexpr ui::Color kRedColor{0xffff0000};
constexpr ui::Color kBlueColor{0xff0000ff};

// The top byte of a pixel is its alpha. The checks below read only coverage, not colour.
std::uint8_t AlphaAt(const Image& image, int x, int y) { return static_cast<std::uint8_t>(image.Pixel(x, y) >> 24); }

// Painted pixels inside rect (empty when none).
ui::UiRect InkBoundsOfContent(const Image& image, const ui::UiRect& rect) {
  ui::UiRect box;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      // Any pixel with a non-zero alpha makes the result non-empty. The test below checks only for
      // emptiness.
      if (AlphaAt(image, x, y) != 0) box = {x, y, x + 1, y + 1};
    }
  }
  return box;
}

// Each case paints on a fresh 20x20 canvas. Alpha above 200 counts as painted and alpha below 40
// counts as clear, so antialiased edges between those values decide nothing.
TEST(RenderContextTest, BordersLinesAndArcsCoverTheDocumentedPixels) {
  struct Case {
    const char* what;
    void (*paint)(ui::IRenderContext&);
    std::vector<ui::CPoint> painted;
    std::vector<ui::CPoint> clear;
  } const cases[] = {
      {"border inside its rect", [](ui::IRenderContext& rc) { rc.DrawRect({2, 2, 12, 9}, 2, kRedColor); },
       {{2, 2}, {3, 3}, {11, 8}, {10, 7}, {6, 2}, {2, 5}}, {{1, 1}, {4, 4}, {9, 6}, {12, 9}, {12, 5}, {6, 9}}},
      {"thick border fills", [](ui::IRenderContext& rc) { rc.DrawRect({0, 0, 4, 4}, 2, kRedColor); },
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{4, 4}}},
      {"horizontal line is half-open", [](ui::IRenderContext& rc) { rc.DrawLine({2, 5}, {8, 5}, 1, kRedColor); },
       {{2, 5}, {7, 5}}, {{1, 5}, {8, 5}, {4, 4}, {4, 6}}},
      {"vertical line of width 3 centred", [](ui::IRenderContext& rc) { rc.DrawLine({5, 1}, {5, 4}, 3, kRedColor); },
       {{4, 1}, {5, 2}, {6, 3}}, {{3, 2}, {7, 2}, {5, 4}, {5, 0}}},
      {"arc clockwise from 12 o'clock",
       [](ui::IRenderContext& rc) { rc.DrawArc({0, 0, 20, 20}, 0, 90, 4, kRedColor); }, {{15, 4}, {17, 9}}, {{4, 4}, {15, 15}, {10, 10}}},
      {"arc anticlockwise", [](ui::IRenderContext& rc) { rc.DrawArc({0, 0, 20, 20}, 0, -90, 4, kRedColor); },
       {{4, 4}, {2, 9}}, {{15, 4}, {10, 10}}},
      {"round corners leave the corner pixel",
       [](ui::IRenderContext& rc) { rc.FillRoundRect({0, 0, 20, 20}, {10, 10}, kRedColor); },
       {{10, 10}, {0, 10}, {10, 0}, {19, 10}}, {{0, 0}, {19, 19}, {19, 0}, {0, 19}}},
      {"round border", [](ui::IRenderContext& rc) { rc.DrawRoundRect({0, 0, 20, 20}, {10, 10}, 1, kRedColor); },
       {{10, 0}, {0, 10}, {19, 10}}, {{0, 0}, {10, 10}}},
      {"empty rects paint nothing",
       [](ui::IRenderContext& rc) {
         // A zero-width rect: left equals right.
         rc.FillRect({5, 5, 5, 10}, kRedColor);
         // An inverted rect, with right < left and bottom < top, must draw no border.
         rc.DrawRect({8, 8, 2, 2}, 1, kRedColor);
         // A colour with alpha 0 leaves the canvas clear even when it fills everything.
         rc.FillRect({0, 0, 20, 20}, ui::Color{0x00ff0000});
       },
       {}, {{5, 5}, {0, 0}, {10, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new canvas for each case keeps one case's pixels out of the next.
    OffscreenCanvas canvas(20, 20, {});
    c.paint(canvas.Context());
    const Image image = canvas.Snapshot();
    for (auto p : c.painted) EXPECT_GT(AlphaAt(image, p.x, p.y), 200) << p.x << "," << p.y;
    for (auto p : c.clear) EXPECT_LT(AlphaAt(image, p.x, p.y), 40) << p.x << "," << p.y;
  }
}

TEST(RenderContextTest, ClipsNestAndUnbalancedPopsAreIgnored) {
  OffscreenCanvas canvas(20, 20, {});
  ui::IRenderContext& rc = canvas.Context();
  rc.PushClip({0, 0, 10, 10});
  rc.PushClip({5, 5, 20, 20});
  // Red lands only where both clips overlap, in {5,5,10,10}.
  rc.FillRect({0, 0, 20, 20}, kRedColor);
  rc.PopClip();
  // The top of the stack is a clip, so popping an alpha does nothing and {0,0,10,10} still clips.
  rc.PopAlpha();  // wrong kind: ignored, the clip stays
  // Blue is clipped to the first rect and covers the red at (7,7).
  rc.FillRect({0, 0, 20, 20}, kBlueColor);
  rc.PopClip();
  rc.PopClip();  // nothing left: ignored
  // With no clip left, this red reaches the corner outside both clips.
  rc.FillRect({15, 15, 20, 20}, kRedColor);
  const Image image = canvas.Snapshot();
  EXPECT_EQ(image.ColorAt(7, 7), kBlueColor);  // inside both: red, then blue over it
  EXPECT_EQ(image.ColorAt(2, 2), kBlueColor);
  // (12,2) lies outside the first clip, so neither fill reached it.
  EXPECT_EQ(image.ColorAt(12, 2), ui::Color{});
  // (12,12) lies inside the second clip but outside the first, so nothing was painted there.
  EXPECT_EQ(image.ColorAt(12, 12), ui::Color{});
  EXPECT_EQ(image.ColorAt(17, 17), kRedColor);
}

TEST(RenderContextTest, AlphaLayersCompositeOnceAndMultiply) {
  struct Case {
    const char* what;
    void (*paint)(ui::IRenderContext&);
    int expected_alpha;
  } const cases[] = {
      {"one layer", [](ui::IRenderContext& rc) {
         rc.PushAlpha(128);
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         rc.PopAlpha();
       }, 128},
      // Two overlapping opaque fills in one layer show as one surface at the layer's alpha.
      {"overlap inside a layer", [](ui::IRenderContext& rc) {
         rc.PushAlpha(128);
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         // The same pixels filled twice stay at 128. If each fill were composited alone, they
         // would stack to about 192.
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         rc.PopAlpha();
       }, 128},
      {"nested layers multiply", [](ui::IRenderContext& rc) {
         rc.PushAlpha(128);
         rc.PushAlpha(128);
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         rc.PopAlpha();
         // The layers multiply: 128 × 128 / 255 ≈ 64.
         rc.PopAlpha();
       }, 64},
      {"a clip pop inside a layer is ignored", [](ui::IRenderContext& rc) {
         rc.PushAlpha(128);
         // The top of the stack is a layer, so this clip pop is ignored and the layer still
         // applies.
         rc.PopClip();
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         rc.PopAlpha();
       }, 128},
      {"alpha 0 hides", [](ui::IRenderContext& rc) {
         rc.PushAlpha(0);
         rc.FillRect({0, 0, 4, 4}, kRedColor);
         rc.PopAlpha();
       }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OffscreenCanvas canvas(4, 4, {});
    c.paint(canvas.Context());
    // A tolerance of 1 allows for rounding in alpha arithmetic.
    EXPECT_NEAR(AlphaAt(canvas.Snapshot(), 1, 1), c.expected_alpha, 1);
  }
}

TEST(BitmapTest, SizesOutsideWhatCairoPaintsGiveEmptyBitmaps) {
  struct Case {
    int width, height;
    bool empty;
  } const cases[] = {{1, 1, false}, {32767, 1, false}, {0, 5, true}, {5, -1, true}, {32768, 1, true}, {1, 40000, true}};
  for (const auto& c : cases) {
    const ui::Bitmap b(c.width, c.height);
    EXPECT_EQ(b.IsEmpty(), c.empty) << c.width << "x" << c.height;
    // An empty bitmap reports a 0x0 size, not the size it was asked for.
    EXPECT_EQ(b.Width() == 0 && b.Height() == 0, c.empty);
  }
}

TEST(RenderContextTest, BitmapsCopyPixelForPixel) {
  ui::Bitmap bitmap(6, 4);
  for (int y = 0; y < 4; ++y) {
    // Every pixel gets a different colour (red up to 200, green up to 180), so any shift or
    // scaling would show.
    for (int x = 0; x < 6; ++x) bitmap.SetPixel(x, y, ui::Color::FromArgb(255, x * 40, y * 60, 7));
  }
  OffscreenCanvas canvas(12, 12, {});
  // The destination is 6x4, the same size as the source, so the copy is unscaled.
  canvas.Context().DrawBitmap(bitmap, {3, 5, 9, 9}, {0, 0, 6, 4}, 255);
  // Source {4,2,6,4} is the bitmap's bottom-right 2x2 block, copied to the canvas's top-left
  // corner. So canvas (1,1) takes bitmap (5,3).
  canvas.Context().DrawBitmap(bitmap, {0, 0, 2, 2}, {4, 2, 6, 4}, 255);
  const Image image = canvas.Snapshot();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image.Pixel(3 + x, 5 + y), bitmap.Pixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(image.Pixel(1, 1), bitmap.Pixel(5, 3));
  // (2,2) lies just past the half-open second destination.
  EXPECT_EQ(image.Pixel(2, 2), 0u);
  // x = 9 is the excluded right edge of {3,5,9,9}.
  EXPECT_EQ(image.Pixel(9, 5), 0u);
}

TEST(RenderContextTest, ShadowFadesOutwardAndLeavesTheContent) {
  struct Case {
    const char* what;
    ui::UiMargin band;
    ui::UiSize round;
  } const cases[] = {
      {"even band", {14, 14, 14, 14}, {0, 0}},
      {"rounded content", {14, 14, 14, 14}, {8, 8}},
      {"uneven band", {6, 14, 20, 10}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The content is a 60x40 rect placed at the band's offsets. The canvas below adds the right
    // and bottom bands, so each band fits exactly.
    const ui::UiRect content{c.band.left, c.band.top, c.band.left + 60, c.band.top + 40};
    OffscreenCanvas canvas(content.right + c.band.right, content.bottom + c.band.bottom, {});
    canvas.Context().DrawShadow(content, c.band, c.round);
    const Image image = canvas.Snapshot();
    // Inside the content's (rounded) outline nothing is painted.
    const int r = c.round.cx / 2;
    // Shrinking by half the corner ellipse's width keeps the corners outside the rounded outline
    // out of the emptiness check.
    EXPECT_EQ(InkBoundsOfContent(image, content.Deflate({r, r, r, r})), ui::UiRect{});
    // Along each side's middle, from the content's edge to the band's edge: never darker further out, and clear
    // at the very edge of the band.
    const int cx = (content.left + content.right) / 2, cy = (content.top + content.bottom) / 2;
    struct Walk {
      int x, y, dx, dy, length;
    } const walks[] = {{content.left - 1, cy, -1, 0, c.band.left},
                       {cx, content.top - 1, 0, -1, c.band.top},
                       {content.right, cy, 1, 0, c.band.right},
                       {cx, content.bottom, 0, 1, c.band.bottom}};
    for (const Walk& w : walks) {
      // 256 is above any alpha, so the first step always passes.
      int previous = 256;
      for (int i = 0; i < w.length; ++i) {
        const int alpha = AlphaAt(image, w.x + w.dx * i, w.y + w.dy * i);
        EXPECT_LE(alpha, previous) << "step " << i;
        previous = alpha;
      }
      // The shadow is dark next to the content.
      EXPECT_GT(AlphaAt(image, w.x, w.y), 30);
      // The shadow has nearly faded by the band's outer edge.
      EXPECT_LT(previous, 4);
    }
  }
}

TEST(RenderContextTest, ShadowPicture) {
  OffscreenCanvas canvas(100, 72, {});
  ui::IRenderContext& rc = canvas.Context();
  // A 72x44 rounded content area inside an even 14-pixel band fills the 100x72 canvas exactly.
  rc.DrawShadow({14, 14, 86, 58}, {14, 14, 14, 14}, {8, 8});
  // The content's white fill covers the content rect, which DrawShadow left unpainted.
  rc.FillRoundRect({14, 14, 86, 58}, {8, 8}, ui::Color{0xffffffff});
  rendertest::ExpectMatchesReference(canvas.Snapshot(), "shadow.png");
}

// The window host lends its cairo_t for one paint; whatever a control forgot to pop must not stay behind.
TEST(RenderContextTest, HandsTheHostsCairoContextBackClean) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(surface);
  {
    CairoRenderContext context(cr, {});
    ui::IRenderContext& rc = context;
    rc.PushClip({0, 0, 1, 1});
    // Clips and a layer are left pushed when the context is destroyed at the end of this block.
    rc.PushAlpha(10);
    rc.PushClip({0, 0, 2, 2});
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  // This blue paint must be neither clipped by the pushed clips nor faded by the pushed layer.
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_paint(cr);
  cairo_surface_flush(surface);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
  // The stride is in bytes, so dividing it by 4 gives the pixels per row. Pixel (7,7) lies outside
  // both pushed clips, so full opaque blue there shows that the clips and the layer are gone.
  EXPECT_EQ(pixels[7 * cairo_image_surface_get_stride(surface) / 4 + 7], 0xff0000ffu);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(RenderContextTest, PrimitivesPicture) {
  OffscreenCanvas canvas(120, 80, {});
  ui::IRenderContext& rc = canvas.Context();
  // A white background makes the alpha layer below show as grey.
  rc.FillRect({0, 0, 120, 80}, ui::Color{0xffffffff});
  rc.FillRoundRect({6, 6, 56, 36}, {8, 8}, ui::Color{0xff3d86f8});
  rc.DrawRoundRect({62, 6, 114, 36}, {10, 10}, 1, ui::Color{0xff5c5c5c});
  rc.DrawRect({66, 10, 110, 32}, 2, ui::Color{0xfffc4242});
  rc.DrawLine({6, 42}, {114, 42}, 1, ui::Color{0xffd9e6f4});
  rc.DrawArc({8, 48, 34, 74}, 0, 360, 3, ui::Color{0xffd9e6f4});
  // The 150° arc drawn over the full ring shows the start at 12 o'clock and the clockwise sweep.
  rc.DrawArc({8, 48, 34, 74}, 0, 150, 3, ui::Color{0xff3d86f8});
  // The yellow fill reaches past this clip on every side, so the clip's rounded corners set its
  // outline.
  rc.PushClip({44, 48, 74, 74}, {12, 12});
  rc.FillRect({40, 44, 80, 80}, ui::Color{0xffffc700});
  rc.PopClip();
  rc.PushAlpha(128);
  // The two black rects overlap inside one layer, so their overlap must be no darker than the
  // rest.
  rc.FillRect({80, 48, 104, 72}, ui::Color{0xff000000});
  rc.FillRect({92, 60, 114, 76}, ui::Color{0xff000000});
  rc.PopAlpha();
  rendertest::ExpectMatchesReference(canvas.Snapshot(), "primitives.png");
}

}  // namespace
}  // namespace kit
