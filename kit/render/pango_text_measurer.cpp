#include "kit/render/pango_text_measurer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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

struct LayoutIterDeleter {
  void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};
using UniqueLayoutIter = std::unique_ptr<PangoLayoutIter, LayoutIterDeleter>;

// The x extent of bytes [from, to) of one line, both inside the line (beyond its ends Pango stretches the range to
// the layout's edges); empty when no range comes back.
std::optional<std::pair<int, int>> LineSpanX(PangoLayoutLine* line, int from, int to) {
  int* ranges = nullptr;
  int count = 0;
  pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
  std::optional<std::pair<int, int>> span;
  // Mixed-direction text can give several ranges; the highlight is one rect from the leftmost to the rightmost.
  for (int i = 0; i < count; ++i) {
    const int left = std::min(ranges[2 * i], ranges[2 * i + 1]);
    const int right = std::max(ranges[2 * i], ranges[2 * i + 1]);
    span = span ? std::make_pair(std::min(span->first, left), std::max(span->second, right))
                : std::make_pair(left, right);
  }
  g_free(ranges);
  return span;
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

std::vector<ui::UiRect> PangoTextMeasurer::SelectionRects(const std::wstring& text, const ui::FontSpec& font,
                                                          int wrap_width, std::uint32_t style, std::size_t from,
                                                          std::size_t to) {
  std::vector<ui::UiRect> rects;
  to = std::min(to, text.size());
  if (from >= to) return rects;
  UniquePangoLayout layout = impl_->Layout(text, font, wrap_width, style);
  const std::wstring laid = TextForLayout(text, style);
  const int from_byte = ByteIndex(laid, from);
  const int to_byte = ByteIndex(laid, to);
  const std::string_view bytes(pango_layout_get_text(layout.get()));
  const int mark = std::max(1, font.size_px / 3) * PANGO_SCALE;
  UniqueLayoutIter iter(pango_layout_get_iter(layout.get()));
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
    const int start = line->start_index;
    const int end = start + line->length;
    if (end < from_byte) continue;
    if (start >= to_byte) break;
    auto span = LineSpanX(line, std::max(start, from_byte), std::min(end, to_byte));
    const char after = static_cast<std::size_t>(end) < bytes.size() ? bytes[static_cast<std::size_t>(end)] : '\0';
    const bool takes_break = to_byte > end && (after == '\n' || after == '\r');
    if (takes_break) {
      int line_end = 0;
      pango_layout_line_index_to_x(line, end, FALSE, &line_end);
      if (!span) span = std::make_pair(line_end, line_end);
      span->second = std::max(span->second, line_end) + mark;
    }
    if (!span || span->first >= span->second) continue;  // the span only touches this line's end
    int top = 0;
    int bottom = 0;
    pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
    rects.push_back({PANGO_PIXELS(span->first), PANGO_PIXELS(top), PANGO_PIXELS(span->second),
                     std::max(PANGO_PIXELS(top) + 1, PANGO_PIXELS(bottom))});
  } while (pango_layout_iter_next_line(iter.get()));
  return rects;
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
