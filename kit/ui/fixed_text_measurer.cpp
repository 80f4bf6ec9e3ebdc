#include "kit/ui/fixed_text_measurer.h"

#include <algorithm>

namespace ui {
namespace {

// Widths in half-size units, so odd font sizes stay exact until the line is finished.
long long HalfUnits(wchar_t c) { return c < 0x80 ? 1 : 2; }

int ToPixels(long long half_units, int size) { return static_cast<int>((half_units * size + 1) / 2); }

}  // namespace

TextMetrics FixedTextMeasurer::MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                                           std::uint32_t style) {
  const int size = std::max(1, font.size_px);
  const int line_height = (5 * size + 2) / 4;
  const bool wraps = wrap_width > 0 && !(style & kTextSingleLine);
  long long widest = 0;
  long long line = 0;
  int lines = 1;
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n') {
      if (style & kTextSingleLine) {
        line += HalfUnits(L' ');
        continue;
      }
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    long long next = line + HalfUnits(c);
    if (wraps && line > 0 && ToPixels(next, size) > wrap_width) {
      widest = std::max(widest, line);
      line = HalfUnits(c);
      ++lines;
      continue;
    }
    line = next;
  }
  widest = std::max(widest, line);
  return {ToPixels(widest, size), lines * line_height, lines};
}

}  // namespace ui
