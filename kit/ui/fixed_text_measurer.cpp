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

UiRect FixedTextMeasurer::CaretRect(const std::wstring& text, const FontSpec& font, int wrap_width,
                                    std::uint32_t style, std::size_t index) {
  const int size = std::max(1, font.size_px);
  const int line_height = (5 * size + 2) / 4;
  const bool wraps = wrap_width > 0 && !(style & kTextSingleLine);
  index = std::min(index, text.size());
  long long line = 0;
  int row = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') continue;
    if (c == L'\n' && !(style & kTextSingleLine)) {
      line = 0;
      ++row;
      continue;
    }
    const long long units = c == L'\n' ? HalfUnits(L' ') : HalfUnits(c);
    if (wraps && line > 0 && ToPixels(line + units, size) > wrap_width) {
      line = 0;
      ++row;
    }
    line += units;
  }
  // The character at the caret may itself start the next line.
  if (index < text.size() && wraps && line > 0 && text[index] != L'\n' && text[index] != L'\r' &&
      ToPixels(line + HalfUnits(text[index]), size) > wrap_width) {
    line = 0;
    ++row;
  }
  const int x = ToPixels(line, size);
  return {x, row * line_height, x + 1, (row + 1) * line_height};
}

}  // namespace ui
