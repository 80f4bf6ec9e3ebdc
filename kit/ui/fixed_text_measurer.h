#pragma once
// A text measurer with fixed, font-independent metrics, so layouts can be computed by hand: a CJK (any non-ASCII)
// character is as wide as the font size, an ASCII character half as wide, and a line is round(1.25 × size) high.
// Wrapping breaks at any character once a line would pass the wrap width; '\n' always breaks. Carets follow the same
// wrapping: the caret before a character that starts a wrapped line stands at that line's start.

#include <vector>

#include "kit/render/render_context.h"

namespace ui {

class FixedTextMeasurer : public ITextMeasurer {
 public:
  TextMetrics MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                          std::uint32_t style) override;
  UiRect CaretRect(const std::wstring& text, const FontSpec& font, int wrap_width, std::uint32_t style,
                   std::size_t index) override;
  std::vector<UiRect> SelectionRects(const std::wstring& text, const FontSpec& font, int wrap_width,
                                     std::uint32_t style, std::size_t from, std::size_t to) override;
};

}  // namespace ui
