// The fixed measurer's highlight rects, worked out by hand from its metrics (12 px font: ASCII 6 wide, CJK 12,
// lines 15 high), so edits tested with it highlight what they select.

#include "kit/ui/fixed_text_measurer.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

TEST(FixedTextMeasurerTest, SelectionRectsCoverEachSelectedCharacterWhereItLands) {
  struct Case {
    const char* what;
    std::wstring text;
    int wrap_width;
    std::uint32_t style;
    std::size_t from;
    std::size_t to;
    std::vector<UiRect> rects;
  } const cases[] = {
      {"one line", L"abcd", 0, 0, 1, 3, {{6, 0, 18, 15}}},
      {"CJK is twice as wide", L"a澄川", 0, 0, 1, 3, {{6, 0, 30, 15}}},
      {"a line break is a mark at its line's end", L"ab\ncd", 0, 0, 1, 4, {{6, 0, 16, 15}, {0, 15, 6, 30}}},
      {"an empty line's break still shows", L"a\n\nb", 0, 0, 2, 3, {{0, 15, 4, 30}}},
      {"a wrapped line's last character is covered whole", L"abcdef", 24, kTextWordWrap, 2, 6,
       {{12, 0, 24, 15}, {0, 15, 12, 30}}},
      {"a span starting on a wrapped line", L"abcdef", 24, kTextWordWrap, 5, 6, {{6, 15, 12, 30}}},
      {"a single line shows a break as a space", L"a\nb", 0, kTextSingleLine, 0, 3, {{0, 0, 18, 15}}},
      {"an empty span has none", L"abc", 0, 0, 2, 2, {}},
      {"a span past the end stops at the end", L"abc", 0, 0, 2, 9, {{12, 0, 18, 15}}},
  };
  FixedTextMeasurer measurer;
  FontSpec font;
  font.size_px = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(measurer.SelectionRects(c.text, font, c.wrap_width, c.style, c.from, c.to), c.rects);
  }
}

}  // namespace
}  // namespace ui
