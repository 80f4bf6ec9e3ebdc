#include "kit/render/pango_text_measurer.h"

#include "kit/render/text_layout.h"
#include "platform/text/text.h"

namespace kit {

namespace {

// Pango indexes UTF-8 bytes; the kit counts characters. Each character converts on its own, so a prefix's
// encoded length is the byte index.
int ByteIndex(const std::wstring& text, std::size_t index) {
  return static_cast<int>(platform::text::WideToUtf8(std::wstring_view(text).substr(0, index)).size());
}

std::size_t CharIndex(const std::wstring& text, int byte_index) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes >= static_cast<std::size_t>(byte_index)) return i;
    bytes += platform::text::WideToUtf8(std::wstring_view(text).substr(i, 1)).size();
  }
  return text.size();
}

}  // namespace

struct PangoTextMeasurer::Impl {
  UniquePangoContext context;

  // The layout MeasureText measures: left-aligned, so carets are relative to the text's own left edge.
  UniquePangoLayout Layout(const std::wstring& text, const ui::FontSpec& font, int wrap_width, std::uint32_t style) {
    style &= ~static_cast<std::uint32_t>(ui::kTextCenter | ui::kTextRight);
    if (wrap_width > 0) style |= ui::kTextWordWrap;
    return MakeTextLayout(context.get(), text, font, wrap_width, 0, style);
  }
};

PangoTextMeasurer::PangoTextMeasurer()
    : impl_(std::make_unique<Impl>(
          Impl{UniquePangoContext(pango_font_map_create_context(pango_cairo_font_map_get_default()))})) {
  ApplyFontOptions(impl_->context.get());
}

PangoTextMeasurer::~PangoTextMeasurer() = default;

ui::TextMetrics PangoTextMeasurer::MeasureText(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                               std::uint32_t style) {
  // Measuring reports the full height a wrapped text needs, so no height bound here.
  if (wrap_width > 0) style |= ui::kTextWordWrap;
  UniquePangoLayout layout = MakeTextLayout(impl_->context.get(), text, font, wrap_width, 0, style);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return ui::TextMetrics{logical.width, logical.height, pango_layout_get_line_count(layout.get())};
}

ui::UiRect PangoTextMeasurer::CaretRect(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                        std::uint32_t style, std::size_t index) {
  UniquePangoLayout layout = impl_->Layout(text, font, wrap_width, style);
  PangoRectangle strong{};
  const int byte_index = ByteIndex(TextForLayout(text, style), std::min(index, text.size()));
  pango_layout_get_cursor_pos(layout.get(), byte_index, &strong, nullptr);
  const int x = PANGO_PIXELS(strong.x);
  const int top = PANGO_PIXELS(strong.y);
  return {x, top, x + 1, top + std::max(1, PANGO_PIXELS(strong.height))};
}

std::size_t PangoTextMeasurer::IndexAtPoint(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                            std::uint32_t style, ui::CPoint point) {
  UniquePangoLayout layout = impl_->Layout(text, font, wrap_width, style);
  int byte_index = 0;
  int trailing = 0;
  pango_layout_xy_to_index(layout.get(), point.x * PANGO_SCALE, point.y * PANGO_SCALE, &byte_index, &trailing);
  // trailing counts the characters of the grapheme when the point is on its right half.
  return std::min(text.size(), CharIndex(TextForLayout(text, style), byte_index) + static_cast<std::size_t>(trailing));
}

int PangoTextMeasurer::CountMissingGlyphs(const std::wstring& text, const ui::FontSpec& font) {
  UniquePangoLayout layout = MakeTextLayout(impl_->context.get(), text, font, 0, 0, 0);
  return CountUnknownGlyphs(layout.get());
}

}  // namespace kit
