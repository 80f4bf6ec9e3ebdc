/*
 * Implements the kit's drawing interface on a Cairo context: shapes become Cairo paths filled or
 * stroked in the given colour, images go through the descriptor parser, the options' image cache
 * and the picture painter, and text goes through Pango layouts. The constructor takes a reference
 * and saves the Cairo state; the destructor unwinds any clip or alpha layers left pushed, restores
 * that state and drops its reference. Clips and alpha layers share one stack, so each pop must
 * match the most recent push. Text drawing adds up glyphs Pango could not find, reported by
 * MissingGlyphCount.
 */
#include "kit/render/cairo_render_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/render/bitmap.h"
#include "kit/render/image_cache.h"
#include "kit/render/image_descriptor.h"
#include "kit/render/image_painter.h"
#include "kit/render/pango_text_layout.h"
#include "platform/trace/trace.h"

namespace kit {

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

CairoRenderContext::CairoRenderContext(cairo_t* cr, const RenderOptions& options)
    : cr_(cairo_reference(cr)), options_(options), pango_(pango_cairo_create_context(cr)) {
  ApplyFontOptions(pango_.get());
  // Saved after taking the reference so the destructor's restore returns the caller's source, line
  // width and clip.
  cairo_save(cr_);
}

CairoRenderContext::~CairoRenderContext() {
  while (!pushed_.empty()) Pop(pushed_.back().layer);
  cairo_restore(cr_);
  cairo_destroy(cr_);
}

void CairoRenderContext::SetColor(ui::Color c) {
  // Channels 0 to 255 become Cairo's 0 to 1 range.
  cairo_set_source_rgba(cr_, c.R() / 255.0, c.G() / 255.0, c.B() / 255.0, c.A() / 255.0);
}

// rx, ry: corner radii; a square path when either is 0.
void CairoRenderContext::RoundedRectPath(double x, double y, double w, double h, double rx, double ry) {
  // Radii above half a side are cut down: a rect 10 wide with rx 8 uses rx 5, so opposite corners
  // meet instead of overlapping.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr_, x, y, w, h);
    return;
  }
  // Each corner is a quarter of a unit circle scaled to rx by ry; the path is stored in device
  // space, so restoring undoes the scale for later drawing but keeps the ellipse.
  auto corner = [this, rx, ry](double cx, double cy, double from_deg) {
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, Radians(from_deg), Radians(from_deg + 90));
    cairo_restore(cr_);
  };
  // A new sub-path keeps the first arc from joining an earlier point, which matters when
  // DrawShadow puts two outlines into one path; corners run clockwise from top-right, joined by
  // straight edges.
  cairo_new_sub_path(cr_);
  corner(x + w - rx, y + ry, -90);
  corner(x + w - rx, y + h - ry, 0);
  corner(x + rx, y + h - ry, 90);
  corner(x + rx, y + ry, 180);
  cairo_close_path(cr_);
}

void CairoRenderContext::FillRect(const ui::UiRect& rect, ui::Color color) {
  if (rect.IsEmpty() || color.IsTransparent()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  SetColor(color);
  cairo_fill(cr_);
}

void CairoRenderContext::FillRoundRect(const ui::UiRect& rect, ui::UiSize round, ui::Color color) {
  if (rect.IsEmpty() || color.IsTransparent()) return;
  cairo_new_path(cr_);
  // round holds corner diameters, halved here to radii.
  RoundedRectPath(rect.left, rect.top, rect.Width(), rect.Height(), round.cx / 2.0, round.cy / 2.0);
  SetColor(color);
  cairo_fill(cr_);
}

void CairoRenderContext::DrawRect(const ui::UiRect& rect, int width, ui::Color color) {
  DrawRoundRect(rect, {}, width, color);
}

void CairoRenderContext::DrawRoundRect(const ui::UiRect& rect, ui::UiSize round, int width, ui::Color color) {
  if (rect.IsEmpty() || width <= 0 || color.IsTransparent()) return;
  // A border at least half as thick as the rect is wide or high covers it entirely, so it is
  // filled: a 10-wide rect with width 5 is solid.
  if (2 * width >= rect.Width() || 2 * width >= rect.Height()) {
    FillRoundRect(rect, round, color);
    return;
  }
  // The stroke runs half a width inside the rect, so the whole border stays inside it.
  const double half = width / 2.0;
  cairo_new_path(cr_);
  // For a rect 20 wide and width 4 the path runs 2 to 18 and the stroke covers 0 to 4 and 16 to
  // 20; the radii shrink by the same half, so the outer edge keeps the requested rounding.
  RoundedRectPath(rect.left + half, rect.top + half, rect.Width() - width, rect.Height() - width,
                  std::max(0.0, round.cx / 2.0 - half), std::max(0.0, round.cy / 2.0 - half));
  cairo_set_line_width(cr_, width);
  SetColor(color);
  cairo_stroke(cr_);
}

void CairoRenderContext::DrawLine(ui::CPoint from, ui::CPoint to, int width, ui::Color color) {
  if (width <= 0 || color.IsTransparent()) return;
  // Axis-aligned lines cover whole pixels: [from, to) along the line, width pixels across, centred on it.
  const int before = (width - 1) / 2;
  if (from.y == to.y) {
    // From (2,5) to (10,5) at width 3 this fills x 2 to 10 and y 4 to 7, leaving the end point's
    // own pixel uncovered.
    FillRect({std::min(from.x, to.x), from.y - before, std::max(from.x, to.x), from.y - before + width}, color);
    return;
  }
  if (from.x == to.x) {
    FillRect({from.x - before, std::min(from.y, to.y), from.x - before + width, std::max(from.y, to.y)}, color);
    return;
  }
  cairo_new_path(cr_);
  // Other lines go through pixel centres, hence the half-pixel shift.
  cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
  cairo_set_line_width(cr_, width);
  SetColor(color);
  cairo_stroke(cr_);
}

void CairoRenderContext::DrawArc(const ui::UiRect& rect, double start_deg, double sweep_deg, int width,
                                 ui::Color color) {
  if (rect.IsEmpty() || width <= 0 || color.IsTransparent() || sweep_deg == 0) return;
  // The radius keeps the stroke inside the rect: 40 by 30 with width 4 gives 15 minus 2, that is
  // 13.
  const double radius = std::min(rect.Width(), rect.Height()) / 2.0 - width / 2.0;
  if (radius <= 0) return;
  // A sweep beyond one full turn is capped to one turn.
  sweep_deg = std::clamp(sweep_deg, -360.0, 360.0);
  const double cx = rect.left + rect.Width() / 2.0;
  const double cy = rect.top + rect.Height() / 2.0;
  // 0 degrees is 12 o'clock; Cairo's 0 is 3 o'clock and its angles grow clockwise on screen too.
  const double a0 = Radians(start_deg - 90);
  const double a1 = Radians(start_deg + sweep_deg - 90);
  cairo_new_path(cr_);
  // A negative sweep is drawn counter-clockwise; cairo_arc given an end angle below its start
  // would wrap round and draw the opposite, longer arc.
  if (sweep_deg > 0) {
    cairo_arc(cr_, cx, cy, radius, a0, a1);
  } else {
    cairo_arc_negative(cr_, cx, cy, radius, a0, a1);
  }
  cairo_set_line_width(cr_, width);
  // Butt caps end the stroke exactly at the arc's angles instead of extending past them.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  SetColor(color);
  cairo_stroke(cr_);
}

void CairoRenderContext::DrawShadow(const ui::UiRect& content, const ui::UiMargin& band, ui::UiSize round) {
  // The widest side of the band sets the ring count; each ring covers a side's band divided by
  // that count.
  const int steps = std::max({band.left, band.top, band.right, band.bottom});
  if (content.IsEmpty() || steps <= 0) return;
  // Rings from the outside in, each a little darker: the even-odd rule fills only the ring between two outlines.
  constexpr double kEdgeAlpha = 0.22;
  // The save keeps the even-odd fill rule from leaking into later fills.
  cairo_save(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  for (int i = 0; i < steps; ++i) {
    // t runs from 1 at the band's outer edge to 0 at the content: with 4 steps, ring 0 spans t 1
    // to 0.75 and ring 3 spans 0.25 to 0.
    const double outer = static_cast<double>(steps - i) / steps;
    const double inner = static_cast<double>(steps - i - 1) / steps;
    auto outline = [&](double t) {
      const double l = content.left - band.left * t, tp = content.top - band.top * t;
      const double r = content.right + band.right * t, b = content.bottom + band.bottom * t;
      // Radii grow with t, so outer rings have rounder corners than the content.
      RoundedRectPath(l, tp, r - l, b - tp, round.cx / 2.0 + steps * t, round.cy / 2.0 + steps * t);
    };
    cairo_new_path(cr_);
    outline(outer);
    outline(inner);
    // fade is near 0 at the outside and near 1 next to the content, squared so alpha rises slowly:
    // with 4 steps the innermost ring gets 0.22 times 0.875 squared, about 0.17.
    const double fade = 1.0 - (outer + inner) / 2;
    cairo_set_source_rgba(cr_, 0, 0, 0, kEdgeAlpha * fade * fade);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

bool CairoRenderContext::DrawImage(const ui::UiRect& control_rect, const std::wstring& descriptor, int frame) {
  // False when there is no cache, the rect is empty, the descriptor does not parse or the file is
  // not found; otherwise the painter's result.
  if (options_.images == nullptr || control_rect.IsEmpty()) return false;
  const auto parsed = ParseImageDescriptor(descriptor);
  if (!parsed) return false;
  // Lookup goes by parsed file name, skin folder and DPI percentage, so a DPI-specific variant can
  // be chosen.
  const DecodedImage* image = options_.images->Find(parsed->file, options_.skin_folder, options_.dpi_percent);
  if (image == nullptr) return false;
  return PaintDescriptorImage(cr_, *image, frame, *parsed, control_rect, options_.dpi_percent);
}

bool CairoRenderContext::GetImageInfo(const std::wstring& descriptor, ui::ImageInfo* info) {
  if (options_.images == nullptr) return false;
  const auto parsed = ParseImageDescriptor(descriptor);
  return parsed && options_.images->Info(parsed->file, options_.skin_folder, options_.dpi_percent, info);
}

void CairoRenderContext::DrawText(const std::wstring& text, const ui::UiRect& rect, const ui::FontSpec& font,
                                  ui::Color color, std::uint32_t style) {
  if (text.empty() || rect.IsEmpty()) return;
  // Refreshes the Pango context from the current Cairo transform and font options, which earlier
  // drawing may have changed.
  pango_cairo_update_context(cr_, pango_.get());
  UniquePangoLayout layout = MakeTextLayout(pango_.get(), text, font, rect.Width(), rect.Height(), style);
  // Counted before the transparency check, so measuring with a transparent colour still reports
  // missing glyphs.
  missing_glyphs_ += CountUnknownGlyphs(layout.get());
  if (color.IsTransparent()) return;
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  // A layout with a width aligns its own lines inside it; otherwise the block is placed here.
  int x = rect.left;
  // A negative width means the layout has no wrap width, so alignment is done here: a rect 100
  // wide and text 40 wide with kTextCenter gives x equal to left minus logical.x plus 30.
  if (pango_layout_get_width(layout.get()) < 0) {
    x = rect.left - logical.x;
    if (style & ui::kTextCenter) x += (rect.Width() - logical.width) / 2;
    if (style & ui::kTextRight) x += rect.Width() - logical.width;
  }
  // Subtracting logical.y puts the layout's logical top at rect.top; a rect 30 high and text 18
  // high with kTextVCenter adds 6.
  int y = rect.top - logical.y;
  if (style & ui::kTextVCenter) y += (rect.Height() - logical.height) / 2;
  if (style & ui::kTextBottom) y += rect.Height() - logical.height;
  // The clip keeps overflowing text inside the rect; the restore removes it again.
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr_);
  SetColor(color);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout.get());
  cairo_restore(cr_);
}

void CairoRenderContext::DrawTextLayout(const ui::ITextLayout& layout, ui::SubpixelPoint origin, ui::Color color) {
  const auto* laid_out = dynamic_cast<const PangoTextLayout*>(&layout);
  // Layouts not made by the Pango measurer fall back to the base implementation.
  if (laid_out == nullptr) return IRenderContext::DrawTextLayout(layout, origin, color);
  missing_glyphs_ += laid_out->UnknownGlyphs();
  if (color.IsTransparent() || layout.Text().empty()) return;
  cairo_save(cr_);
  SetColor(color);
  // origin is in subpixel units, divided by kSubpixelScale to get pixels.
  cairo_move_to(cr_, static_cast<double>(origin.x) / ui::kSubpixelScale,
                static_cast<double>(origin.y) / ui::kSubpixelScale);
  pango_cairo_show_layout(cr_, laid_out->Layout());
  cairo_restore(cr_);
}

ui::ITextMeasurer& CairoRenderContext::Measurer() {
  // Created on first use and kept for the context's lifetime.
  if (!measurer_) measurer_ = std::make_unique<PangoTextMeasurer>();
  return *measurer_;
}

void CairoRenderContext::DrawBitmap(const ui::Bitmap& bitmap, const ui::UiRect& dest, const ui::UiRect& src,
                                    std::uint8_t alpha) {
  if (bitmap.IsEmpty()) return;
  // Both axes are stretched from src to dest, and the 0 to 255 alpha becomes 0 to 1.
  PaintPicturePiece(cr_, bitmap, src, dest, PieceFill::kStretch, PieceFill::kStretch, 1.0, alpha / 255.0);
}

void CairoRenderContext::PushClip(const ui::UiRect& rect, ui::UiSize round) {
  cairo_save(cr_);
  cairo_new_path(cr_);
  // A negative width or height is clamped to 0, so an inverted rect clips everything away.
  RoundedRectPath(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()), round.cx / 2.0,
                  round.cy / 2.0);
  cairo_clip(cr_);
  // Clips carry no alpha; 255 only fills the field.
  pushed_.push_back({Layer::kClip, 255});
}

void CairoRenderContext::PopClip() { Pop(Layer::kClip); }

void CairoRenderContext::PushAlpha(std::uint8_t alpha) {
  // Everything drawn after this goes into a group that PopAlpha paints at the stored alpha.
  cairo_push_group(cr_);
  pushed_.push_back({Layer::kAlpha, alpha});
}

void CairoRenderContext::PopAlpha() { Pop(Layer::kAlpha); }

void CairoRenderContext::Pop(Layer expected) {
  // A mismatched pop is logged and changes nothing, leaving the stack for a matching pop or the
  // destructor.
  if (pushed_.empty() || pushed_.back().layer != expected) {
    platform::OutputDebugString(expected == Layer::kClip ? "render: PopClip without its PushClip"
                                                         : "render: PopAlpha without its PushAlpha");
    return;
  }
  const Pushed top = pushed_.back();
  pushed_.pop_back();
  if (top.layer == Layer::kClip) {
    cairo_restore(cr_);
    return;
  }
  // The group is painted once at alpha, so overlapping shapes inside it fade as one picture
  // instead of each blending separately.
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, top.alpha / 255.0);
}

}  // namespace kit
