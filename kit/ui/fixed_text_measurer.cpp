#include "kit/ui/fixed_text_measurer.h"

#include <algorithm>
#include <optional>

namespace ui {
namespace {

// Widths in half-size units, so odd font sizes stay exact until the line is finished.
long long HalfUnits(wchar_t c) { return c < 0x80 ? 1 : 2; }

int ToPixels(long long half_units, int size) { return static_cast<int>((half_units * size + 1) / 2); }

int LineHeight(int size) { return (5 * size + 2) / 4; }

// Lays a text out the one way every measurement here shares: characters one after another in half-size units; a
// line break starts a new row (a space on a single line); a character that would pass the wrap width starts one
// too; a '\r' takes no room.
class FixedLayoutWalk {
 public:
  struct Placed {
    long long start;  // half units from the row's left
    long long end;
    int row;
    bool line_break;
  };

  FixedLayoutWalk(int size, int wrap_width, std::uint32_t style)
      : size_(size), single_((style & kTextSingleLine) != 0), wrap_width_(single_ ? 0 : wrap_width) {}

  std::optional<Placed> Place(wchar_t c) {
    if (c == L'\r') return std::nullopt;
    if (c == L'\n' && !single_) {
      Placed placed{line_, line_, row_, true};
      widest_ = std::max(widest_, line_);
      line_ = 0;
      ++row_;
      return placed;
    }
    const long long units = HalfUnits(c == L'\n' ? L' ' : c);
    if (WouldWrap(c)) {
      widest_ = std::max(widest_, line_);
      line_ = 0;
      ++row_;
    }
    Placed placed{line_, line_ + units, row_, false};
    line_ += units;
    return placed;
  }
  // Whether `c`, placed next, would start a new row by wrapping.
  bool WouldWrap(wchar_t c) const {
    return wrap_width_ > 0 && line_ > 0 && c != L'\n' && c != L'\r' && ToPixels(line_ + HalfUnits(c), size_) > wrap_width_;
  }

  long long line() const { return line_; }
  int row() const { return row_; }
  long long widest() const { return std::max(widest_, line_); }

 private:
  int size_;
  bool single_;
  int wrap_width_;
  long long line_ = 0;
  long long widest_ = 0;
  int row_ = 0;
};

}  // namespace

TextMetrics FixedTextMeasurer::MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                                           std::uint32_t style) {
  const int size = std::max(1, font.size_px);
  FixedLayoutWalk walk(size, wrap_width, style);
  for (wchar_t c : text) walk.Place(c);
  const int lines = walk.row() + 1;
  return {ToPixels(walk.widest(), size), lines * LineHeight(size), lines};
}

UiRect FixedTextMeasurer::CaretRect(const std::wstring& text, const FontSpec& font, int wrap_width,
                                    std::uint32_t style, std::size_t index) {
  const int size = std::max(1, font.size_px);
  FixedLayoutWalk walk(size, wrap_width, style);
  index = std::min(index, text.size());
  for (std::size_t i = 0; i < index; ++i) walk.Place(text[i]);
  // The character at the caret may itself start the next line.
  int row = walk.row();
  long long line = walk.line();
  if (index < text.size() && walk.WouldWrap(text[index])) {
    line = 0;
    ++row;
  }
  const int x = ToPixels(line, size);
  return {x, row * LineHeight(size), x + 1, (row + 1) * LineHeight(size)};
}

std::vector<UiRect> FixedTextMeasurer::SelectionRects(const std::wstring& text, const FontSpec& font, int wrap_width,
                                                      std::uint32_t style, std::size_t from, std::size_t to) {
  std::vector<UiRect> rects;
  to = std::min(to, text.size());
  if (from >= to) return rects;
  const int size = std::max(1, font.size_px);
  const int line_height = LineHeight(size);
  auto cover = [&](int row, int left, int right) {
    const int top = row * line_height;
    if (!rects.empty() && rects.back().top == top && rects.back().right >= left) {
      rects.back().right = std::max(rects.back().right, right);
    } else {
      rects.push_back({left, top, right, top + line_height});
    }
  };
  // Each character of the span is covered where the walk lands it; a line break shows as a narrow mark.
  FixedLayoutWalk walk(size, wrap_width, style);
  for (std::size_t i = 0; i < to; ++i) {
    const std::optional<FixedLayoutWalk::Placed> placed = walk.Place(text[i]);
    if (!placed || i < from) continue;
    const int left = ToPixels(placed->start, size);
    cover(placed->row, left, placed->line_break ? left + std::max(1, size / 3) : ToPixels(placed->end, size));
  }
  return rects;
}

}  // namespace ui
