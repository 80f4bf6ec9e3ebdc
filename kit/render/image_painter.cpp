/*
 * Draws decoded pictures with Cairo under the image descriptor rules. PaintDescriptorImage scales
 * the descriptor's source rect by the picture variant's percent, and its dest rect and corner
 * insets by the window's DPI percent. It then cuts both rects into a 3×3 grid and hands each of
 * the nine cells to PaintPicturePiece. PaintPicturePiece lends the picture's pixels to a Cairo
 * surface, takes a sub-surface for the piece, and paints it through a scaled pattern. When an axis
 * repeats, it first renders one tile into a surface of its own. Both functions save and restore
 * the Cairo state around their clips.
 */
#include "kit/render/image_painter.h"

#include <algorithm>
#include <memory>

namespace kit {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using UniqueSurface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using UniquePattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Cairo reads a source surface and never writes it, so a const picture can lend its pixels.
UniqueSurface WrapPicture(const Image& picture) {
  // The stride of Width()*4 bytes treats the rows as packed ARGB32 pixels.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.Row(0)));
  return UniqueSurface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, picture.Width(),
                                                           picture.Height(), picture.Width() * 4));
}

ui::UiRect ScaleRect(const ui::UiRect& r, int percent) {
  return {ScaleByPercent(r.left, percent), ScaleByPercent(r.top, percent), ScaleByPercent(r.right, percent),
          ScaleByPercent(r.bottom, percent)};
}

// Insets that fit the rect: when opposite insets overlap they share what there is.
ui::UiMargin FitInsets(ui::UiMargin m, const ui::UiRect& r) {
  // Shares the length in proportion to the two insets: insets 10 and 30 on a length of 20 become
  // 20*10/40 = 5 and 20-5 = 15. Because b takes the remainder, the pair sums exactly to the length
  // despite integer division.
  auto fit = [](int& a, int& b, int length) {
    if (a + b > length) {
      a = length * a / std::max(1, a + b);
      b = length - a;
    }
  };
  fit(m.left, m.right, r.Width());
  fit(m.top, m.bottom, r.Height());
  return m;
}

// The three spans of a 9-slice along one axis: [start, start+a), [start+a, end-b), [end-b, end).
struct Spans {
  // Span i runs from cut[i] to cut[i+1], which is why the 9-slice loop reads index col and col+1.
  int cut[4];
};
Spans SpansOf(int start, int end, int a, int b) { return Spans{{start, start + a, end - b, end}}; }

}  // namespace

// Rounds half away from zero: 3 at 150% gives (450+50)/100 = 5, and -3 gives -5. Widening to long
// long keeps value*percent from overflowing int.
int ScaleByPercent(int value, int percent) {
  const long long v = value;
  if (v >= 0) return static_cast<int>((v * percent + 50) / 100);
  return -static_cast<int>((-v * percent + 50) / 100);
}

void PaintPicturePiece(cairo_t* cr, const Image& picture, const ui::UiRect& src, const ui::UiRect& dest,
                       PieceFill x_fill, PieceFill y_fill, double tile_scale, double alpha) {
  const ui::UiRect bounds{0, 0, picture.Width(), picture.Height()};
  // Clipping src to the picture keeps the sub-surface inside the lent pixels; a piece lying wholly
  // outside draws nothing.
  const ui::UiRect s = src.Intersect(bounds);
  if (s.IsEmpty() || dest.IsEmpty() || alpha <= 0) return;
  UniqueSurface whole = WrapPicture(picture);
  UniqueSurface part(cairo_surface_create_for_rectangle(whole.get(), s.left, s.top, s.Width(), s.Height()));
  const bool x_tiled = x_fill == PieceFill::kTile;
  const bool y_tiled = y_fill == PieceFill::kTile;
  // One tile: the stretched axes already at their final length, the tiled ones at tile_scale.
  const int tile_w = x_tiled ? std::max(1, static_cast<int>(s.Width() * tile_scale + 0.5)) : dest.Width();
  const int tile_h = y_tiled ? std::max(1, static_cast<int>(s.Height() * tile_scale + 0.5)) : dest.Height();
  UniquePattern pattern(cairo_pattern_create_for_surface(part.get()));
  cairo_matrix_t m;
  // The pattern matrix maps user space to pattern space, so a 10-wide source drawn 15 wide
  // advances 10/15 of a source pixel per user pixel.
  cairo_matrix_init_scale(&m, static_cast<double>(s.Width()) / tile_w, static_cast<double>(s.Height()) / tile_h);
  cairo_pattern_set_matrix(pattern.get(), &m);
  // Padding, not repeating, so a stretched edge never blends with the opposite edge.
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  // Nearest filtering when neither axis scales keeps the copy pixel-exact.
  const bool exact = tile_w == s.Width() && tile_h == s.Height();
  cairo_pattern_set_filter(pattern.get(), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  UniqueSurface tile;
  if (x_tiled || y_tiled) {
    // Repeating needs the tile as a surface of its own: drawn once, then repeated without further scaling.
    tile.reset(cairo_surface_create_similar_image(whole.get(), CAIRO_FORMAT_ARGB32, tile_w, tile_h));
    cairo_t* tile_cr = cairo_create(tile.get());
    cairo_set_source(tile_cr, pattern.get());
    cairo_paint(tile_cr);
    cairo_destroy(tile_cr);
    pattern.reset(cairo_pattern_create_for_surface(tile.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    cairo_matrix_init_identity(&m);
  }
  // Cairo applies this translation before the existing scale, so dest's top-left maps to pattern
  // origin 0,0 and the scaling runs from there.
  cairo_matrix_translate(&m, -dest.left, -dest.top);
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_save(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
  // Without the clip, PAD or REPEAT would fill the whole target rather than just dest.
  cairo_clip(cr);
  cairo_set_source(cr, pattern.get());
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

bool PaintDescriptorImage(cairo_t* cr, const DecodedImage& image, int frame, const ImageDescriptor& d,
                          const ui::UiRect& control_rect, int dpi_percent) {
  const Image& picture = image.Frame(frame);
  const int variant = image.VariantScale();
  const ui::UiRect whole{0, 0, picture.Width(), picture.Height()};
  // Source rects are in design units and must address a larger variant's pixels: source 0,0,20,20
  // in a 200% variant reads 0,0,40,40.
  const ui::UiRect src = d.source ? ScaleRect(*d.source, variant).Intersect(whole) : whole;
  ui::UiRect dest = control_rect;
  if (d.dest) dest = ScaleRect(*d.dest, dpi_percent).Offset(control_rect.left, control_rect.top);
  // A dest reaching outside the control keeps its geometry; only what falls inside the control shows.
  if (src.IsEmpty() || dest.Intersect(control_rect).IsEmpty() || d.fade == 0) return false;

  // The same insets are scaled twice, by the variant percent to cut the source and by the DPI
  // percent to cut the destination, and each set is fitted to its own rect.
  const ui::UiMargin src_in = FitInsets({ScaleByPercent(d.corner.left, variant), ScaleByPercent(d.corner.top, variant),
                                         ScaleByPercent(d.corner.right, variant),
                                         ScaleByPercent(d.corner.bottom, variant)},
                                        src);
  const ui::UiMargin dest_in = FitInsets({ScaleByPercent(d.corner.left, dpi_percent),
                                          ScaleByPercent(d.corner.top, dpi_percent),
                                          ScaleByPercent(d.corner.right, dpi_percent),
                                          ScaleByPercent(d.corner.bottom, dpi_percent)},
                                         dest);
  const Spans sx = SpansOf(src.left, src.right, src_in.left, src_in.right);
  const Spans sy = SpansOf(src.top, src.bottom, src_in.top, src_in.bottom);
  const Spans dx = SpansOf(dest.left, dest.right, dest_in.left, dest_in.right);
  const Spans dy = SpansOf(dest.top, dest.bottom, dest_in.top, dest_in.bottom);
  // A 200% variant on a 150% window repeats at 150/200 = 0.75 physical pixels per picture pixel.
  const double tile_scale = static_cast<double>(dpi_percent) / variant;
  const double alpha = d.fade / 255.0;
  cairo_save(cr);
  cairo_rectangle(cr, control_rect.left, control_rect.top, control_rect.Width(), control_rect.Height());
  cairo_clip(cr);
  // Corners keep their size; the middle column and row stretch, or repeat when tiled.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const ui::UiRect s{sx.cut[col], sy.cut[row], sx.cut[col + 1], sy.cut[row + 1]};
      const ui::UiRect t{dx.cut[col], dy.cut[row], dx.cut[col + 1], dy.cut[row + 1]};
      // Corner cells always stretch, mapping their variant-scaled source insets onto their
      // DPI-scaled destination insets.
      const PieceFill fx = col == 1 && d.xtiled ? PieceFill::kTile : PieceFill::kStretch;
      const PieceFill fy = row == 1 && d.ytiled ? PieceFill::kTile : PieceFill::kStretch;
      PaintPicturePiece(cr, picture, s, t, fx, fy, tile_scale, alpha);
    }
  }
  cairo_restore(cr);
  return true;
}

}  // namespace kit
