#include "kit/render/pango_text_layout.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/text/text.h"

namespace kit {

namespace {

// UTF-8 bytes of one code point as the text layer writes it (a surrogate or a value past U+10FFFF is U+FFFD).
int Utf8Size(std::uint32_t code_point) {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point < 0x10000 || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 3;
  return 4;
}

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Byte offset of each character of `laid` in its UTF-8 form, and the end. The two halves of a surrogate pair are
// one code point: the second half's offset is the pair's end.
std::vector<int> ByteOffsets(const std::wstring& laid) {
  std::vector<int> offsets;
  offsets.reserve(laid.size() + 1);
  int bytes = 0;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    offsets.push_back(bytes);
    const auto c = static_cast<std::uint32_t>(laid[i]);
    if (IsHighSurrogate(c) && i + 1 < laid.size() && IsLowSurrogate(static_cast<std::uint32_t>(laid[i + 1]))) {
      bytes += 4;
      offsets.push_back(bytes);
      ++i;
      continue;
    }
    bytes += Utf8Size(c);
  }
  offsets.push_back(bytes);
  return offsets;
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

int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

PangoTextLayout::PangoTextLayout(PangoContext* context, std::wstring text, const ui::FontSpec& font, int wrap_width,
                                 std::uint32_t style)
    : text_(std::move(text)),
      font_(font),
      wrap_width_(wrap_width),
      style_(style),
      layout_(MakeTextLayout(context, text_, font, wrap_width, 0, style)),
      byte_offsets_(ByteOffsets(TextForLayout(text_, style))) {
  PangoRectangle logical{};
  pango_layout_get_extents(layout_.get(), nullptr, &logical);
  exact_size_ = {logical.width, logical.height};
  pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
  metrics_ = {logical.width, logical.height, pango_layout_get_line_count(layout_.get())};
  unknown_glyphs_ = CountUnknownGlyphs(layout_.get());
}

int PangoTextLayout::ByteIndex(std::size_t index) const {
  return byte_offsets_[std::min(index, byte_offsets_.size() - 1)];
}

std::size_t PangoTextLayout::CharIndex(int byte_index) const {
  // The first character starting at or after the byte: a byte inside a character counts as the next one.
  const auto at = std::lower_bound(byte_offsets_.begin(), byte_offsets_.end(), byte_index);
  return std::min(text_.size(), static_cast<std::size_t>(at - byte_offsets_.begin()));
}

ui::UiRect PangoTextLayout::CaretRect(std::size_t index, ui::SubpixelPoint origin) const {
  PangoRectangle strong{};
  pango_layout_get_cursor_pos(layout_.get(), ByteIndex(std::min(index, text_.size())), &strong, nullptr);
  const int x = ui::RoundToPixel(origin.x + strong.x);
  const int top = ui::RoundToPixel(origin.y + strong.y);
  return {x, top, x + 1, top + std::max(1, PANGO_PIXELS(strong.height))};
}

std::vector<ui::UiRect> PangoTextLayout::SelectionRects(std::size_t from, std::size_t to,
                                                        ui::SubpixelPoint origin) const {
  std::vector<ui::UiRect> rects;
  to = std::min(to, text_.size());
  if (from >= to) return rects;
  const int from_byte = ByteIndex(from);
  const int to_byte = ByteIndex(to);
  const std::string_view bytes(pango_layout_get_text(layout_.get()));
  const int mark = std::max(1, font_.size_px / 3) * PANGO_SCALE;
  UniqueLayoutIter iter(pango_layout_get_iter(layout_.get()));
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
    const int pixel_top = ui::RoundToPixel(origin.y + top);
    rects.push_back({ui::RoundToPixel(origin.x + span->first), pixel_top, ui::RoundToPixel(origin.x + span->second),
                     std::max(pixel_top + 1, ui::RoundToPixel(origin.y + bottom))});
  } while (pango_layout_iter_next_line(iter.get()));
  return rects;
}

std::size_t PangoTextLayout::IndexAtPoint(ui::CPoint point, ui::SubpixelPoint origin) const {
  int byte_index = 0;
  int trailing = 0;
  pango_layout_xy_to_index(layout_.get(), ClampToInt(point.x * ui::kSubpixelScale - origin.x),
                           ClampToInt(point.y * ui::kSubpixelScale - origin.y), &byte_index, &trailing);
  // trailing counts the characters of the grapheme when the point is on its right half.
  return std::min(text_.size(), CharIndex(byte_index) + static_cast<std::size_t>(trailing));
}

}  // namespace kit
