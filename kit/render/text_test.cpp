// Text through Pango: CJK coverage, measuring that agrees with drawing, placement flags.
#include "kit/render/pango_text_measurer.h"

#include <gtest/gtest.h>

#include "kit/render/offscreen_canvas.h"
#include "kit/render/render_test_support.h"

namespace kit {
namespace {

using rendertest::InkBounds;

// A 12 px and a bold 16 px face in the "system" family, which resolves to kSystemFontFamily.
const ui::FontSpec kFont12{L"system", 12, false, false, false};
const ui::FontSpec kBold16{L"system", 16, true, false, false};
constexpr ui::Color kText{0xff333333};

TEST(TextTest, ProductLabelsHaveEveryGlyph) {
  PangoTextMeasurer measurer;
  const wchar_t* labels[] = {L"澄川软件管家", L"version：1.0", L"产品官网 用户协议 隐私协议", L"卸载中....",
                             L"全部(12)", L"已选择 3 项，共 1.5 GB"};
  for (const wchar_t* label : labels) {
    for (const ui::FontSpec& font : {kFont12, kBold16}) {
      // The missing count is checked both through the measurer and after drawing, so the measuring
      // and drawing paths each rely on the same glyph coverage.
      EXPECT_EQ(measurer.CountMissingGlyphs(label, font), 0) << std::wstring(label).size();
      OffscreenCanvas canvas(300, 30, {});
      canvas.Context().DrawText(label, {0, 0, 300, 30}, font, kText, ui::kTextSingleLine);
      EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
      // A drawing with no ink would also pass the missing-glyph check, so each label must leave
      // visible pixels.
      EXPECT_FALSE(InkBounds(canvas.Snapshot()).IsEmpty());
    }
  }
  // The count is real: a character no font has is reported, once per character.
  EXPECT_EQ(measurer.CountMissingGlyphs(L"a\U0010FFFDb\U0010FFFD", kFont12), 2);
  // A single-line text containing "\r\n", a lone "\r" and a trailing "\n". Flattening turns these
  // into U+200B and spaces, and neither counts as a missing glyph.
  OffscreenCanvas single(100, 30, {});
  single.Context().DrawText(L"one\r\ntwo\rthree\n", {0, 0, 100, 30}, kFont12, kText, ui::kTextSingleLine);
  EXPECT_EQ(single.Context().MissingGlyphCount(), 0);
  OffscreenCanvas canvas(100, 30, {});
  // Style 0 draws without flattening. The one character no font covers is reported once.
  canvas.Context().DrawText(L"\U0010FFFD", {0, 0, 100, 30}, kFont12, kText, 0);
  EXPECT_EQ(canvas.Context().MissingGlyphCount(), 1);
}

// The fallback face must match the "system" picture pixel for pixel, and the missing family is
// traced only once per thread.
TEST(TextTest, UnknownFontFamilyFallsBackToTheKitsFaceWithOneTrace) {
  auto paint = [](const wchar_t* family) {
    OffscreenCanvas canvas(160, 24, {});
    canvas.Context().DrawText(L"澄川软件管家 1.0", {0, 0, 160, 24}, ui::FontSpec{family, 14, false, false, false},
                              kText, ui::kTextSingleLine);
    return canvas.Snapshot();
  };
  // The test reads the trace back from stderr, the stream it expects platform::OutputDebugString
  // to write to.
  testing::internal::CaptureStderr();
  const Image unknown = paint(L"Vz No Such Family");
  // A second paint with the same name must not add a trace, because the thread's traced set
  // already holds it.
  paint(L"Vz No Such Family");
  const std::string traced = testing::internal::GetCapturedStderr();
  // A zero tolerance makes this a pixel-exact comparison with the kit's face.
  EXPECT_TRUE(CompareImages(unknown, paint(L"system"), CompareTolerance{0, 0.0}).Within({0, 0.0}));
  // find and rfind agree when the name occurs once or not at all; the next check rules out zero.
  EXPECT_EQ(traced.find("Vz No Such Family"), traced.rfind("Vz No Such Family")) << traced;
  EXPECT_NE(traced.find("Vz No Such Family"), std::string::npos);
  // An installed family is used as asked.
  EXPECT_FALSE(CompareImages(paint(L"DejaVu Serif"), paint(L"system"), {}).Within({}));
}

TEST(TextTest, MeasuresLinesAsDrawn) {
  PangoTextMeasurer m;
  const std::wstring long_text = L"澄川软件管家 keeps your software up to date and removes what you no longer need";
  // Line counts are given as a range because where wrapped text breaks depends on the installed
  // font's advances.
  struct Case {
    const char* what;
    std::wstring text;
    int wrap;
    std::uint32_t style;
    int min_lines;
    int max_lines;
  } const cases[] = {
      {"empty text is one line", L"", 0, 0, 1, 1},
      {"line breaks", L"one\r\ntwo\nthree", 0, 0, 3, 3},
      {"single line flattens breaks", L"one\r\ntwo\nthree", 0, ui::kTextSingleLine, 1, 1},
      {"wrap at width", long_text, 120, 0, 4, 7},
      {"single line never wraps", long_text, 120, ui::kTextSingleLine, 1, 1},
      {"a word longer than the width is broken", L"https://example.invalid/a/very/long/download/link", 60, 0, 3, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ui::TextMetrics got = m.MeasureText(c.text, kFont12, c.wrap, c.style);
    EXPECT_GE(got.line_count, c.min_lines);
    EXPECT_LE(got.line_count, c.max_lines);
    EXPECT_GT(got.height, 0);
    // The width limit is checked only when a wrap width applies to multi-line text. Single-line
    // text without ellipsis ignores the width.
    if (c.wrap > 0 && !(c.style & ui::kTextSingleLine)) {
      EXPECT_LE(got.width, c.wrap);
    }
  }
  const ui::TextMetrics one = m.MeasureText(L"澄", kFont12, 0, 0);
  const ui::TextMetrics three = m.MeasureText(L"澄\n川\n软", kFont12, 0, 0);
  // Three one-character lines should be about three single lines tall, with 2 px of slack for
  // rounding.
  EXPECT_NEAR(three.height, 3 * one.height, 2);
  EXPECT_EQ(m.MeasureText(L"", kFont12, 0, 0).width, 0);
  // A bold 16 px face must measure wider than the regular 12 px face for the same characters.
  EXPECT_GT(m.MeasureText(L"澄川", kBold16, 0, 0).width, m.MeasureText(L"澄川", kFont12, 0, 0).width);
  // An ellipsised single line fits the width it is given.
  EXPECT_LE(m.MeasureText(long_text, kFont12, 80, ui::kTextSingleLine | ui::kTextEndEllipsis).width, 80);
}

// Draws each text in a box of exactly its measured size, with a 10 px margin on every side, so any
// ink outside the box would show in the margin.
TEST(TextTest, DrawnInkStaysInsideTheMeasuredBox) {
  PangoTextMeasurer m;
  // "gjpqy|ÉÅ" reaches below the baseline and above capital height, checking both vertical ends of
  // the measured box.
  for (const wchar_t* text : {L"澄川软件管家", L"version：1.0", L"gjpqy|ÉÅ", L"两行\n文字"}) {
    const ui::TextMetrics size = m.MeasureText(text, kBold16, 0, 0);
    OffscreenCanvas canvas(size.width + 20, size.height + 20, {});
    canvas.Context().DrawText(text, {10, 10, 10 + size.width, 10 + size.height}, kBold16, kText, 0);
    const ui::UiRect ink = InkBounds(canvas.Snapshot());
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 10 + size.width);
    EXPECT_LE(ink.bottom, 10 + size.height);
    // Checks that the ink is more than half the measured width, so text that was mostly clipped
    // away would fail.
    EXPECT_GT(ink.Width(), size.width / 2);
  }
}

// Carets must sit where DrawText puts the characters: a click lands on the character under the pointer.
TEST(TextTest, CaretsFollowTheDrawnCharacters) {
  PangoTextMeasurer m;
  struct Case {
    const char* what;
    std::wstring text;
    int wrap;
    std::uint32_t style;
  } const cases[] = {
      {"latin and CJK", L"ab澄川 x", 0, ui::kTextSingleLine},
      {"astral character", L"a\U0001F600b", 0, ui::kTextSingleLine},
      {"line breaks", L"ab\ncd\r\nef", 0, 0},
      {"single line keeps indexes across a CRLF", L"ab\r\ncd", 0, ui::kTextSingleLine},
      {"wrapped", L"澄川软件管家澄川软件管家", 40, 0},
      {"centred lines measure carets from the left", L"a\nabcdef", 0, ui::kTextCenter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ui::TextMetrics size = m.MeasureText(c.text, kFont12, c.wrap, c.style);
    // Caret 0 sits at x = 0 in every case, including the centred one, because carets are measured
    // from the left of the layout.
    EXPECT_EQ(m.CaretRect(c.text, kFont12, c.wrap, c.style, 0).left, 0);
    // An index past the end gives the same caret as the end of the text.
    EXPECT_EQ(m.CaretRect(c.text, kFont12, c.wrap, c.style, c.text.size() + 5),
              m.CaretRect(c.text, kFont12, c.wrap, c.style, c.text.size()));
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      const ui::UiRect caret = m.CaretRect(c.text, kFont12, c.wrap, c.style, i);
      const ui::UiRect next = m.CaretRect(c.text, kFont12, c.wrap, c.style, i + 1);
      // Every caret must be taller than 8 px for the 12 px font.
      EXPECT_GT(caret.Height(), 8) << i;
      EXPECT_LE(caret.right, size.width + 1) << i;
      EXPECT_LE(caret.bottom, size.height + 1) << i;
      // Characters advance to the right along a line, or start a lower line.
      EXPECT_TRUE(next.left > caret.left || next.top > caret.top || c.text[i] == L'\r' || c.text[i] == L'\n') << i;
      // A point just inside a character's left half selects the caret before it.
      if (next.top == caret.top && next.left > caret.left + 2) {
        // A point 1 px right of a caret lies in the left half of the next character, so it must
        // map back to index i.
        EXPECT_EQ(m.IndexAtPoint(c.text, kFont12, c.wrap, c.style, {caret.left + 1, caret.top + 2}), i) << i;
      }
    }
    // Beyond the text's right end and below it: the end of the text.
    EXPECT_EQ(m.IndexAtPoint(c.text, kFont12, c.wrap, c.style, {size.width + 50, size.height + 50}), c.text.size());
    // A point above and left of the text maps to index 0.
    EXPECT_EQ(m.IndexAtPoint(c.text, kFont12, c.wrap, c.style, {-20, -20}), 0u);
  }
  // Lines: the caret after a line break starts the next line at the left.
  const ui::UiRect second = m.CaretRect(L"ab\ncd", kFont12, 0, 0, 3);
  // Index 3 comes after "ab\n", so its caret is at the start of the second line.
  EXPECT_EQ(second.left, 0);
  EXPECT_GT(second.top, 8);
  // A click far to the right of the second line gives the end of the text, 5.
  EXPECT_EQ(m.IndexAtPoint(L"ab\ncd", kFont12, 0, 0, {200, second.top + 2}), 5u);
  // A click right of the first line gives 2, the position before its '\n', not the one after it.
  EXPECT_EQ(m.IndexAtPoint(L"ab\ncd", kFont12, 0, 0, {200, 2}), 2u);
}

// A measurer with no layout of its own (a test's fixed measurer) still answers caret questions.
TEST(TextTest, DefaultCaretGeometryUsesMeasuredPrefixes) {
  // Overrides only MeasureText: 10 px per character, 20 px tall, one line. The interface's default
  // CaretRect and IndexAtPoint must therefore work everything out from measured prefixes.
  class TenPixelMeasurer : public ui::ITextMeasurer {
   public:
    ui::TextMetrics MeasureText(const std::wstring& text, const ui::FontSpec&, int, std::uint32_t) override {
      return {static_cast<int>(text.size()) * 10, 20, 1};
    }
  } m;
  struct Case {
    std::size_t index;
    ui::UiRect caret;
  } const carets[] = {{0, {0, 0, 1, 20}}, {2, {20, 0, 21, 20}}, {3, {0, 20, 1, 40}}, {5, {20, 20, 21, 40}}, {9, {20, 20, 21, 40}}};
  for (const auto& c : carets) EXPECT_EQ(m.CaretRect(L"ab\ncd", kFont12, 0, 0, c.index), c.caret) << c.index;
  struct Click {
    ui::CPoint point;
    std::size_t index;
  } const clicks[] = {{{0, 5}, 0}, {{14, 5}, 1}, {{16, 5}, 2}, {{99, 5}, 2}, {{6, 25}, 4}, {{99, 99}, 5}, {{-5, -5}, 0}};
  for (const auto& c : clicks) EXPECT_EQ(m.IndexAtPoint(L"ab\ncd", kFont12, 0, 0, c.point), c.index) << c.point.x;
}

TEST(TextTest, AlignmentFlagsPlaceTheText) {
  // The box's centre is (100, 40), the expected ink centre for the centred cases.
  const ui::UiRect box{10, 10, 190, 70};
  struct Case {
    const char* what;
    std::uint32_t style;
    int center_x;  // expected ink centre, -1 = not checked
    int center_y;
    int left;      // expected ink edges (±4), -1 = not checked
    int right;
    int top;
    int bottom;
  } const cases[] = {
      {"left top", ui::kTextLeft | ui::kTextTop, -1, -1, 10, -1, 10, -1},
      {"centre vcentre", ui::kTextCenter | ui::kTextVCenter, 100, 40, -1, -1, -1, -1},
      {"right bottom", ui::kTextRight | ui::kTextBottom, -1, -1, -1, 190, -1, 70},
      {"centre of a wrapped block", ui::kTextCenter | ui::kTextVCenter | ui::kTextWordWrap, 100, 40, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OffscreenCanvas canvas(200, 80, {});
    canvas.Context().DrawText(L"澄川软件管家", box, kBold16, kText, c.style);
    const ui::UiRect ink = InkBounds(canvas.Snapshot());
    ASSERT_FALSE(ink.IsEmpty());
    // A wanted value of -1 skips that check.
    auto near = [](const char* edge, double got, int want, double slack) {
      if (want >= 0) {
        EXPECT_NEAR(got, want, slack) << edge;
      }
    };
    // The ink box is half-open, so its centre is the average of the left and right edges.
    near("centre x", (ink.left + ink.right) / 2.0, c.center_x, 2.0);
    near("centre y", (ink.top + ink.bottom) / 2.0, c.center_y, 3.0);
    near("left", ink.left, c.left, 4);
    near("right", ink.right, c.right, 4);
    // Vertical edges get more slack than horizontal ones because glyph ink sits inside the line's
    // ascent and descent, not at their edges.
    near("top", ink.top, c.top, 6);
    near("bottom", ink.bottom, c.bottom, 6);
  }
}

// The text is much wider than the 60 px box. No ink may fall left of 20 or right of 80, so
// DrawText must keep the text inside the rectangle it is given.
TEST(TextTest, TextStaysInItsRect) {
  OffscreenCanvas canvas(200, 40, {});
  canvas.Context().DrawText(L"澄川软件管家 version：1.0 澄川软件管家", {20, 10, 80, 30}, kFont12, kText,
                            ui::kTextSingleLine | ui::kTextVCenter);
  const ui::UiRect ink = InkBounds(canvas.Snapshot());
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 80);
}

TEST(TextTest, LabelsPicture) {
  OffscreenCanvas canvas(240, 120, {});
  ui::IRenderContext& rc = canvas.Context();
  rc.FillRect({0, 0, 240, 120}, ui::Color{0xffffffff});
  rc.DrawText(L"澄川软件管家", {0, 4, 240, 30}, kBold16, kText, ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine);
  rc.DrawText(L"version：1.0", {0, 30, 240, 50}, kFont12, ui::Color{0xff999999}, ui::kTextCenter | ui::kTextVCenter);
  // Outlines the box used by the ellipsised label below, so the reference image shows where that
  // text is cut off.
  rc.DrawRect({8, 56, 120, 80}, 1, ui::Color{0xffd9e6f4});
  rc.DrawText(L"一键卸载 uninstall everything now", {8, 56, 120, 80}, kFont12, kText,
              ui::kTextSingleLine | ui::kTextEndEllipsis | ui::kTextVCenter);
  rc.DrawText(L"产品官网", {128, 56, 232, 80}, ui::FontSpec{L"system", 12, false, false, true},
              ui::Color{0xff3d86f8}, ui::kTextRight | ui::kTextVCenter);
  rc.DrawText(L"左对齐的两行文字，自动换行显示在框内", {8, 84, 160, 118}, kFont12, kText, ui::kTextWordWrap);
  // Checked once, after all the labels have been drawn.
  EXPECT_EQ(rc.MissingGlyphCount(), 0);
  // On a mismatch the helper writes the failing image to KIT_RENDER_TEST_OUTPUT and reports why in
  // the failure message.
  rendertest::ExpectMatchesReference(canvas.Snapshot(), "labels.png");
}

}  // namespace
}  // namespace kit
