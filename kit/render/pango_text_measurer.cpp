/*
 * Measures text without a drawing surface, through one Pango context that Impl owns and that is
 * made from the default cairo font map. MeasureText and CountMissingGlyphs build a throwaway
 * layout with MakeTextLayout and read its extents or its unknown glyphs. CaretRect, SelectionRects
 * and IndexAtPoint each build a left-aligned PangoTextLayout and ask it with a zero origin. LayOut
 * returns a PangoTextLayout for the caller to keep. Throughout, a positive wrap width adds
 * kTextWordWrap.
 */
#include "kit/render/pango_text_measurer.h"

#include <memory>

#include "kit/render/pango_text_layout.h"
#include "kit/render/text_layout.h"

namespace kit {

struct PangoTextMeasurer::Impl {
  UniquePangoContext context;

  // The layout MeasureText measures: left-aligned, so carets are relative to the text's own left edge.
  PangoTextLayout Layout(const std::wstring& text, const ui::FontSpec& font, int wrap_width, std::uint32_t style) {
    // Geometry answers are in the text's own frame with its top-left at 0,0, so a centred or
    // right-aligned style is measured as left-aligned.
    style &= ~static_cast<std::uint32_t>(ui::kTextCenter | ui::kTextRight);
    // A positive wrap width turns wrapping on, as MeasureText does, so carets land on the same
    // lines that MeasureText counts.
    return PangoTextLayout(context.get(), text, font, wrap_width, wrap_width > 0 ? style | ui::kTextWordWrap : style);
  }
};

PangoTextMeasurer::PangoTextMeasurer()
    : impl_(std::make_unique<Impl>(
          Impl{UniquePangoContext(pango_font_map_create_context(pango_cairo_font_map_get_default()))})) {
  // Font options go on the context once, before any layout is made from it, so every later layout
  // shares them.
  ApplyFontOptions(impl_->context.get());
}

PangoTextMeasurer::~PangoTextMeasurer() = default;

ui::TextMetrics PangoTextMeasurer::MeasureText(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                               std::uint32_t style) {
  // Measuring reports the full height a wrapped text needs, so no height bound here.
  if (wrap_width > 0) style |= ui::kTextWordWrap;
  UniquePangoLayout layout = MakeTextLayout(impl_->context.get(), text, font, wrap_width, 0, style);
  PangoRectangle logical{};
  // The logical extents are used rather than the ink extents, so trailing spaces and each line's
  // full height count.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return ui::TextMetrics{logical.width, logical.height, pango_layout_get_line_count(layout.get())};
}

ui::UiRect PangoTextMeasurer::CaretRect(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                        std::uint32_t style, std::size_t index) {
  return impl_->Layout(text, font, wrap_width, style).CaretRect(index, {});
}

std::vector<ui::UiRect> PangoTextMeasurer::SelectionRects(const std::wstring& text, const ui::FontSpec& font,
                                                          int wrap_width, std::uint32_t style, std::size_t from,
                                                          std::size_t to) {
  // An empty span, a reversed span or a start at or past the end returns nothing without laying
  // anything out. For example, with text "ab", from 2 and to 5, min(5, 2) is 2 and 2 >= 2.
  if (from >= std::min(to, text.size())) return {};
  return impl_->Layout(text, font, wrap_width, style).SelectionRects(from, to, {});
}

std::size_t PangoTextMeasurer::IndexAtPoint(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                            std::uint32_t style, ui::CPoint point) {
  return impl_->Layout(text, font, wrap_width, style).IndexAtPoint(point, {});
}

std::unique_ptr<ui::ITextLayout> PangoTextMeasurer::LayOut(const std::wstring& text, const ui::FontSpec& font,
                                                           int wrap_width, std::uint32_t style) {
  // Alignment bits are kept here, unlike in Impl::Layout: a kept layout reports geometry with its
  // own alignment.
  return std::make_unique<PangoTextLayout>(impl_->context.get(), text, font, wrap_width,
                                           wrap_width > 0 ? style | ui::kTextWordWrap : style);
}

int PangoTextMeasurer::CountMissingGlyphs(const std::wstring& text, const ui::FontSpec& font) {
  // No wrap, no height bound and no style are passed, because only which characters the font
  // covers matters, not where lines break.
  UniquePangoLayout layout = MakeTextLayout(impl_->context.get(), text, font, 0, 0, 0);
  return CountUnknownGlyphs(layout.get());
}

}  // namespace kit
