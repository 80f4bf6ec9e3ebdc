// What a rich edit paints besides its text: the caret, the selection behind the text, the pre-edit underline. Each
// check paints the same edit twice, differing in one thing, and looks at where the pictures differ.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "kit/render/offscreen_canvas.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/edit_text_layout.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// Matches the left and right padding of 4 in every skin here, so an x in the text layout's own
// pixels plus kInset is a client x. The last column the text may use is 200 - kInset - 1 = 195.
constexpr int kInset = 4;

// One position where two pictures differ. The colour is the second picture's, so checks can tell
// highlight or caret ink from the background.
struct Pixel {
  int x;
  int y;
  Color color;  // in the second picture
};

// Forwards to the real measurer and counts the layouts asked for, and the characters they lay out: what a repaint
// costs, without timing it.
class CountingMeasurer : public ITextMeasurer {
 public:
  TextMetrics MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                          std::uint32_t style) override {
    // Every measuring call counts as one layout and adds the length of the text it was handed. One
    // call on a 1 MB text therefore adds about a million characters, however little of the text it
    // needs.
    Count(text);
    return real_.MeasureText(text, font, wrap_width, style);
  }
  UiRect CaretRect(const std::wstring& text, const FontSpec& font, int wrap_width, std::uint32_t style,
                   std::size_t index) override {
    Count(text);
    return real_.CaretRect(text, font, wrap_width, style, index);
  }
  std::vector<UiRect> SelectionRects(const std::wstring& text, const FontSpec& font, int wrap_width,
                                     std::uint32_t style, std::size_t from, std::size_t to) override {
    Count(text);
    return real_.SelectionRects(text, font, wrap_width, style, from, to);
  }
  std::size_t IndexAtPoint(const std::wstring& text, const FontSpec& font, int wrap_width, std::uint32_t style,
                           CPoint point) override {
    Count(text);
    return real_.IndexAtPoint(text, font, wrap_width, style, point);
  }
  std::unique_ptr<ITextLayout> LayOut(const std::wstring& text, const FontSpec& font, int wrap_width,
                                      std::uint32_t style) override {
    Count(text);
    return real_.LayOut(text, font, wrap_width, style);
  }
  // Public so that MeasuredContext can add drawn text to the same tallies as measuring.
  void Count(const std::wstring& text) {
    ++layouts;
    characters += text.size();
  }
  // Neither tally resets on its own. LayoutsPerPaint makes a fresh measurer for each paint, and
  // the megabyte test zeroes `characters` before each action it measures.
  int layouts = 0;
  std::size_t characters = 0;

 private:
  kit::PangoTextMeasurer real_;
};

// Paints through another context, measuring with a counting measurer, which also counts what is drawn as text.
class MeasuredContext : public IRenderContext {
 public:
  // Holds references only: the wrapped context and the measurer must outlive it, as they do when
  // all three live in one test scope.
  MeasuredContext(IRenderContext& real, CountingMeasurer& measurer) : real_(real), measurer_(measurer) {}
  // Drawing calls pass straight to the wrapped context. Only DrawText counts, and DrawTextLayout
  // adds nothing, so drawing an already laid-out block costs nothing in the tallies.
  void FillRect(const UiRect& rect, Color color) override { real_.FillRect(rect, color); }
  void FillRoundRect(const UiRect& rect, UiSize round, Color color) override {
    real_.FillRoundRect(rect, round, color);
  }
  void DrawRect(const UiRect& rect, int width, Color color) override { real_.DrawRect(rect, width, color); }
  void DrawRoundRect(const UiRect& rect, UiSize round, int width, Color color) override {
    real_.DrawRoundRect(rect, round, width, color);
  }
  void DrawLine(CPoint from, CPoint to, int width, Color color) override { real_.DrawLine(from, to, width, color); }
  void DrawArc(const UiRect& rect, double start_deg, double sweep_deg, int width, Color color) override {
    real_.DrawArc(rect, start_deg, sweep_deg, width, color);
  }
  void DrawShadow(const UiRect& content, const UiMargin& band, UiSize round) override {
    real_.DrawShadow(content, band, round);
  }
  bool DrawImage(const UiRect& control_rect, const std::wstring& descriptor, int frame) override {
    return real_.DrawImage(control_rect, descriptor, frame);
  }
  bool GetImageInfo(const std::wstring& descriptor, ImageInfo* info) override {
    return real_.GetImageInfo(descriptor, info);
  }
  void DrawText(const std::wstring& text, const UiRect& rect, const FontSpec& font, Color color,
                std::uint32_t style) override {
    measurer_.Count(text);
    real_.DrawText(text, rect, font, color, style);
  }
  void DrawTextLayout(const ITextLayout& layout, SubpixelPoint origin, Color color) override {
    real_.DrawTextLayout(layout, origin, color);
  }
  // The edit's paint-time measuring goes through the counter. Measuring done elsewhere, through
  // the global measurer, reaches it only when the global measurer is this same counter.
  ITextMeasurer& Measurer() override { return measurer_; }
  void DrawBitmap(const Bitmap& bitmap, const UiRect& dest, const UiRect& src, std::uint8_t alpha) override {
    real_.DrawBitmap(bitmap, dest, src, alpha);
  }
  void PushClip(const UiRect& rect, UiSize round) override { real_.PushClip(rect, round); }
  void PopClip() override { real_.PopClip(); }
  void PushAlpha(std::uint8_t alpha) override { real_.PushAlpha(alpha); }
  void PopAlpha() override { real_.PopAlpha(); }
  int MissingGlyphCount() const override { return real_.MissingGlyphCount(); }

 private:
  IRenderContext& real_;
  CountingMeasurer& measurer_;
};

class RichEditPaintTest : public KitUiTest {
 protected:
  // The global measurer is the same Pango measurer CaretX uses, so expected positions come from
  // the same layout engine the edit paints with. The `elsewhere` control exists to take focus away
  // from the edit.
  void SetUp() override {
    KitUiTest::SetUp();
    GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    window_.LoadSkin(R"(<Window size="200,50" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" height="30" padding="4,0,4,0" normaltextcolor="#ff000000"/>
        <Control name="elsewhere"/></VBox></Window>)");
    edit_ = static_cast<RichEdit*>(window_.FindControl(L"edit"));
  }

  // Arranges first so a new skin, text or selection has its positions before painting. Callers
  // pass a height of 120 for the taller windows.
  kit::Image Paint(int height = 50) {
    window_.ArrangeNow();
    kit::OffscreenCanvas canvas(200, height, kit::RenderOptions{});
    window_.GetRoot()->Paint(&canvas.Context(), {0, 0, 200, height});
    return canvas.Snapshot();
  }

  // Layouts one paint of the window asks the paint's measurer for.
  int LayoutsPerPaint() {
    // Only measuring through the paint context's Measurer is counted here, because SetUp leaves
    // the global measurer uncounted.
    window_.ArrangeNow();
    kit::OffscreenCanvas canvas(200, 50, kit::RenderOptions{});
    CountingMeasurer counting;
    MeasuredContext context(canvas.Context(), counting);
    window_.GetRoot()->Paint(&context, {0, 0, 200, 50});
    return counting.layouts;
  }

  // Expects two pictures of the same size. Each difference reports its colour from `b`, the later
  // picture.
  static std::vector<Pixel> Differences(const kit::Image& a, const kit::Image& b) {
    std::vector<Pixel> result;
    for (int y = 0; y < a.Height(); ++y) {
      for (int x = 0; x < a.Width(); ++x) {
        if (a.Pixel(x, y) != b.Pixel(x, y)) result.push_back({x, y, b.ColorAt(x, y)});
      }
    }
    return result;
  }

  // Where the text's own layout puts the caret before `index`, in the edit's client pixels (x only).
  int CaretX(const std::wstring& shown, std::size_t index) {
    return kInset + measurer_.CaretRect(shown, GlobalManager::GetFont(L"system_12"), 0, kTextSingleLine, index).left;
  }

  Window window_;
  RichEdit* edit_ = nullptr;
  kit::PangoTextMeasurer measurer_;
};

TEST_F(RichEditPaintTest, TheCaretIsOnePixelLineAtTheCaretWhileFocused) {
  struct Case {
    const char* what;
    std::wstring text;
    int caret;
    bool read_only;
    bool shown;
  } const cases[] = {
      {"empty edit: at the inset", L"", 0, false, true},
      {"at the end of the text", L"abc", 3, false, true},
      {"inside CJK text", L"澄川软件", 2, false, true},
      {"a read-only edit shows none", L"abc", 1, true, false},
      {"at the end of a line longer than the edit", std::wstring(60, L'x'), 60, false, true},
      {"at the start of it", std::wstring(60, L'x'), 0, false, true},
  };
  // Each case sets read-only before the text. Focus moves away, and then back, so the two pictures
  // differ only in the caret.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit_->SetReadOnly(c.read_only);
    edit_->SetText(c.text);
    edit_->SetSel(c.caret, c.caret);
    // Focus elsewhere first, so the baseline picture has no caret at all.
    window_.FindControl(L"elsewhere")->SetFocus();
    kit::Image unfocused = Paint();
    edit_->SetFocus();
    std::vector<Pixel> caret = Differences(unfocused, Paint());
    if (!c.shown) {
      EXPECT_TRUE(caret.empty());
      continue;
    }
    ASSERT_FALSE(caret.empty());
    std::set<int> columns;
    for (const Pixel& p : caret) {
      columns.insert(p.x);
      EXPECT_LT(p.color.R(), 64) << "in the text colour at " << p.x << "," << p.y;
    }
    // When the layout's caret x passes the inner right edge, the edit has scrolled and the caret
    // stands on the last inner column. For 60 x's with the caret at 60 that is min(large, 195) =
    // 195; with the caret at 0 it is 4 + 0 = 4.
    const int expected = std::min(CaretX(c.text, static_cast<std::size_t>(c.caret)), 200 - kInset - 1);
    EXPECT_EQ(columns, std::set<int>{expected});
    // At least 12 pixels, one text line high, and no more than the edit's 30-pixel height.
    EXPECT_GE(caret.size(), 12u) << "one line high";
    EXPECT_LE(caret.size(), 30u);
  }
}

// The test relies on SetText leaving the caret after the text. The 80 spaces push "MM" past the
// edit's right edge, so only sideways scrolling can bring it into view.
TEST_F(RichEditPaintTest, ALongLineIsDrawnScrolledWithTheCaret) {
  edit_->SetFocus();
  edit_->SetText(std::wstring(80, L' ') + L"MM");
  kit::Image image = Paint();
  const int caret = edit_->GetCaretRect().left;
  ASSERT_LT(caret, 200 - kInset);
  auto dark_between = [&](int from, int to) {
    int dark = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = from; x < to; ++x) dark += image.ColorAt(x, y).R() < 100;
    }
    return dark;
  };
  // Dark ink within 20 pixels left of the caret is "MM". Between caret - 30 and caret - 20 nothing
  // is checked, and further left only blank spaces may show.
  EXPECT_GT(dark_between(caret - 20, caret), 20) << "the line's end shows left of the caret";
  EXPECT_EQ(dark_between(kInset, caret - 30), 0) << "only spaces before it";
}

TEST_F(RichEditPaintTest, TheSelectionIsHighlightedBehindTheSelectedCharactersOnly) {
  edit_->SetText(L"abcdef");
  struct Case {
    int start;
    int end;
  } const cases[] = {{1, 4}, {4, 1}, {0, 6}};
  // The {4, 1} case has its caret before its anchor; the highlight must depend only on the ordered
  // range. The edit is never focused in this test, so no caret differs between the two pictures.
  for (const auto& c : cases) {
    edit_->SetSel(0, 0);
    kit::Image plain = Paint();
    edit_->SetSel(c.start, c.end);
    kit::Image selected = Paint();
    std::vector<Pixel> highlight = Differences(plain, selected);
    const int left = CaretX(L"abcdef", static_cast<std::size_t>(std::min(c.start, c.end)));
    const int right = CaretX(L"abcdef", static_cast<std::size_t>(std::max(c.start, c.end)));
    int selection_coloured = 0;
    for (const Pixel& p : highlight) {
      EXPECT_GE(p.x, left) << c.start << "," << c.end;
      EXPECT_LT(p.x, right) << c.start << "," << c.end;
      // Highlight pixels are bluish: blue above 200 with red below 200. This leaves out both the
      // white background and the black text.
      selection_coloured += p.color.B() > 200 && p.color.R() < 200;
    }
    // On average at least 8 highlighted rows per selected column. For a 20-pixel-wide selection
    // that means more than 160 coloured pixels.
    EXPECT_GT(selection_coloured, (right - left) * 8) << "a band one line high";
    // Dark pixels inside the band prove the characters are drawn on top of the highlight, not
    // hidden under it.
    int text_pixels = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = left; x < right; ++x) text_pixels += selected.ColorAt(x, y).R() < 100;
    }
    EXPECT_GT(text_pixels, 10) << "the selected characters still show over the highlight";
  }
}

TEST_F(RichEditPaintTest, PreeditIsUnderlinedAtTheCaretAndNotPartOfTheText) {
  edit_->SetFocus();
  edit_->SetText(L"xyab");
  kit::Image committed = Paint();
  // SetText on the focused edit leaves the caret at 2. The pre-edit "ab" is shown there and the
  // caret after it, so the caret stands after "ab" in both pictures. Glyphs and caret therefore
  // match, and only the underline differs.
  edit_->SetText(L"xy");
  edit_->SetPreedit(L"ab");
  EXPECT_EQ(edit_->GetText(), L"xy");
  std::vector<Pixel> underline = Differences(committed, Paint());
  ASSERT_FALSE(underline.empty());
  std::set<int> rows;
  for (const Pixel& p : underline) {
    rows.insert(p.y);
    EXPECT_GE(p.x, CaretX(L"xyab", 2));
    EXPECT_LT(p.x, CaretX(L"xyab", 4));
  }
  EXPECT_EQ(rows.size(), 1u) << "one line of pixels";
  // The underline spans at least three quarters of the pre-edit's width. For a 16-pixel-wide "ab"
  // that is at least 12 pixels.
  EXPECT_GE(static_cast<int>(underline.size()), (CaretX(L"xyab", 4) - CaretX(L"xyab", 2)) * 3 / 4);
}

TEST_F(RichEditPaintTest, AScrolledMultiLineEditShowsTheCaretsLineOnly) {
  // A 36-pixel multi-line edit with room for two lines, replacing the fixture's window; `edit_`
  // must be looked up again in the new skin.
  window_.LoadSkin(R"(<Window size="200,50" shadowattached="false"><VBox bkcolor="#ffffffff">
      <RichEdit name="edit" height="36" padding="4,0,4,0" normaltextcolor="#ff000000" multiline="true"/>
      <Control name="elsewhere"/></VBox></Window>)");
  edit_ = static_cast<RichEdit*>(window_.FindControl(L"edit"));
  window_.ArrangeNow();
  const UiRect pos = edit_->GetPos();
  // Ink on the first and the last of six lines only; the edit has room for two.
  edit_->SetText(L"MMMM\n\n\n\n\nWWWW");
  struct Case {
    const char* what;
    int caret;
    bool scrolled;
  } const cases[] = {{"the end: the last line at the bottom", 19, true},
                     {"the start: the first line at the top", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text holds 4 + 5 + 4 = 13 characters. The case at 19 relies on SetSel taking an end past
    // the text as the text's end.
    edit_->SetSel(c.caret, c.caret);
    // Moving the caret alone must scroll: down to show the last line, or back to 0 for the first.
    EXPECT_EQ(edit_->GetScrollOffsetY() > 0, c.scrolled);
    // Unfocused, the picture holds text ink only. Every dark pixel must then fall within the
    // caret's line rows and inside the edit.
    window_.FindControl(L"elsewhere")->SetFocus();
    const kit::Image image = Paint();
    const UiRect line = edit_->GetCaretRect();
    int ink = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (image.ColorAt(x, y).R() >= 100) continue;
        ++ink;
        EXPECT_GE(y, line.top) << x << "," << y;
        EXPECT_LT(y, line.bottom) << x << "," << y;
        EXPECT_LT(y, pos.bottom) << "drawn outside the edit at " << x << "," << y;
      }
    }
    EXPECT_GT(ink, 20) << "the caret's line shows";

    edit_->SetFocus();
    std::set<int> columns;
    // Focusing adds only the caret. Its single column must equal the left of GetCaretRect, the
    // rect the input method receives.
    for (const Pixel& p : Differences(image, Paint())) {
      columns.insert(p.x);
      EXPECT_GE(p.y, line.top);
      EXPECT_LT(p.y, line.bottom);
    }
    EXPECT_EQ(columns, std::set<int>{line.left}) << "the caret is painted where the input method is told it is";
  }
}

TEST_F(RichEditPaintTest, TheCaretLeavesThePictureWhileTheWindowHasNoKeyboard) {
  edit_->SetText(L"abcdef");
  edit_->SetSel(2, 2);
  window_.FindControl(L"elsewhere")->SetFocus();
  const kit::Image unfocused = Paint();
  edit_->SetFocus();
  const kit::Image focused = Paint();
  ASSERT_FALSE(Differences(unfocused, focused).empty());

  // Simulates the window losing the keyboard while the edit keeps focus. The caret must vanish,
  // leaving exactly the unfocused picture.
  window_.InjectFocus(false);
  EXPECT_TRUE(Differences(unfocused, Paint()).empty()) << "no caret while the window has no keyboard";
  window_.InjectFocus(true);
  EXPECT_TRUE(Differences(focused, Paint()).empty()) << "the caret is back";

  // The selection stays highlighted while the window has no keyboard.
  window_.InjectFocus(false);
  // Set while the window has no keyboard: the baseline has the caret at 2 and no selection, so any
  // difference is the highlight.
  edit_->SetSel(1, 4);
  EXPECT_FALSE(Differences(unfocused, Paint()).empty());
}

TEST_F(RichEditPaintTest, ASelectionCostsTheSameLayoutsHoweverLongItIs) {
  struct Case {
    const char* what;
    const char* multiline;
    std::wstring text;
  } const cases[] = {
      {"one long line", "false", std::wstring(2000, L'x')},
      {"a wrapped text", "true", std::wstring(2000, L'x')},
      {"short lines", "true", [] {
         // 400 lines of 5 characters make 2000 characters, the same length as the other two cases.
         std::wstring lines;
         for (int i = 0; i < 400; ++i) lines += L"xxxx\n";
         return lines;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window_.LoadSkin(std::string(R"(<Window size="200,50" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" height="50" padding="4,0,4,0" multiline=")") + c.multiline + R"("/></VBox></Window>)");
    auto* edit = static_cast<RichEdit*>(window_.FindControl(L"edit"));
    edit->SetText(c.text);
    edit->SetSel(0, 0);
    const int unselected = LayoutsPerPaint();
    edit->SetSel(0, 10);
    const int short_selection = LayoutsPerPaint();
    edit->SelectAll();
    const int everything = LayoutsPerPaint();
    // A short selection may add at most two layouts. Selecting all 2000 characters must add
    // nothing beyond that.
    EXPECT_LE(short_selection - unselected, 2);
    EXPECT_EQ(everything, short_selection) << "selecting " << c.text.size() << " characters";
  }
}

// Each character's cell, probed just below its line's top where no glyph of "x" or a space reaches: highlighted
// exactly when the character is selected, over every line of a wrapped text; a line break shows as a mark at its
// line's end, an empty line's too.
TEST_F(RichEditPaintTest, TheHighlightOfAWrappedSelectionCoversExactlyTheSelectedCharacters) {
  window_.LoadSkin(R"(<Window size="200,120" shadowattached="false"><VBox bkcolor="#ffffffff">
      <RichEdit name="edit" height="120" padding="4,0,4,0" multiline="true" normaltextcolor="#ff000000"/>
      </VBox></Window>)");
  auto* edit = static_cast<RichEdit*>(window_.FindControl(L"edit"));
  std::wstring text = L"xxxxx xxxxx\n\n";
  while (text.size() < 80) text += L"xxxxx ";
  edit->SetText(text);
  struct Case {
    int from;
    int to;
  } const cases[] = {{8, 61}, {61, 8}, {0, 80}, {12, 13}, {15, 19}};
  const FontSpec font = GlobalManager::GetFont(L"system_12");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    edit->SetSel(c.from, c.to);
    ASSERT_GT(edit->GetLineCount(), 2) << "the text wraps";
    kit::Image image = Paint(120);
    // 200 less both paddings, 192 pixels: the same wrap width the edit uses, so this measurer
    // wraps the text where the edit does.
    const int wrap = 200 - 2 * kInset;
    const UiRect at_caret = measurer_.CaretRect(text, font, wrap, kTextWordWrap, static_cast<std::size_t>(c.to));
    const UiRect caret = edit->GetCaretRect();
    // Offset from the text layout to client pixels. SetSel puts the caret at `to`, so the layout's
    // caret there and the edit's caret rect differ by exactly the origin. For example, a layout
    // caret at (30, 14) and an edit caret at (34, 14) give (4, 0).
    const CPoint origin{caret.left - at_caret.left, caret.top - at_caret.top};
    ASSERT_GE(origin.y, 0) << "the whole text shows";
    const auto [start, end] = edit->GetSel();
    // The last character is skipped: it has no following caret to bound its cell.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      const UiRect here = measurer_.CaretRect(text, font, wrap, kTextWordWrap, i);
      const UiRect next = measurer_.CaretRect(text, font, wrap, kTextWordWrap, i + 1);
      // A line break's mark sits where the break starts, so its probe goes one pixel right of that
      // point.
      int x = here.left + 1;
      if (text[i] != L'\n') {
        // A wrap point or a cell under 2 pixels wide has no midpoint safely inside it.
        if (next.top != here.top || next.left - here.left < 2) continue;  // where the text wraps: no full cell
        x = (here.left + next.left) / 2;
      }
      const Color probe = image.ColorAt(origin.x + x, origin.y + here.top + 1);
      // Red between 120 and 230 with blue above 200 excludes both white background and black glyph
      // ink.
      const bool highlighted = probe.B() > 200 && probe.R() < 230 && probe.R() > 120;
      // GetSel is ordered, so the reversed case {61, 8} expects the same cells as {8, 61}.
      const bool selected = static_cast<int>(i) >= start && static_cast<int>(i) < end;
      EXPECT_EQ(highlighted, selected) << "character " << i << " on the line at " << here.top;
    }
  }
}

// A multi-line edit (a description, a list of links) fills from its top line down, text and prompt alike; a
// single-line edit keeps its line in the middle.
TEST_F(RichEditPaintTest, MultiLineTextStartsAtTheTopASingleLineIsCentred) {
  struct Case {
    const char* what;
    bool multi_line;
    const wchar_t* text;
    const wchar_t* prompt;
    bool at_top;
  } const cases[] = {
      {"multi-line text", true, L"澄川软件", L"", true},
      {"multi-line prompt", true, L"", L"请描述您遇到的问题", true},
      {"single-line text", false, L"澄川软件", L"", false},
      {"single-line prompt", false, L"", L"请描述您遇到的问题", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A separate window per case, with top and bottom padding of 6. The prompt colour is black so
    // a prompt is found by the same dark-pixel scan as text.
    Window window;
    window.LoadSkin(std::string(R"(<Window size="200,120" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" height="120" padding="4,6,4,6" normaltextcolor="#ff000000" promptcolor="#ff000000"
                  multiline=")") + (c.multi_line ? "true" : "false") + R"("/></VBox></Window>)");
    auto* edit = static_cast<RichEdit*>(window.FindControl(L"edit"));
    edit->SetText(c.text);
    edit->SetPromptText(c.prompt);
    window.ArrangeNow();
    kit::OffscreenCanvas canvas(200, 120, kit::RenderOptions{});
    window.GetRoot()->Paint(&canvas.Context(), {0, 0, 200, 120});
    const kit::Image image = canvas.Snapshot();
    int first = -1;
    int last = -1;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (image.ColorAt(x, y).R() < 128) {
          if (first < 0) first = y;
          last = y;
        }
      }
    }
    ASSERT_GE(first, 0) << "nothing painted";
    if (c.at_top) {
      // The first dark row must lie just below the 6-pixel top padding, within the first line.
      EXPECT_GE(first, 6) << "inside the top padding";
      EXPECT_LT(first, 12);
    } else {
      // The ink's vertical middle must be within 3 pixels of 60, half the 120-pixel edit height.
      EXPECT_NEAR((first + last) / 2, 60, 3) << "in the middle of the edit";
    }
  }
}

// A keystroke, a caret blink and a scroll in an edit holding a long text lay out a block or two, not the text: the
// characters laid out are counted in every measuring call, the edit's own included, and in every text drawn.
TEST_F(RichEditPaintTest, AKeystrokeABlinkAndAScrollLayOutBlocksNotTheText) {
  std::wstring lines;
  for (int i = 0; i < 10000; ++i) lines += L"第" + std::to_wstring(i) + L"行 a line of the text\n";
  std::wstring megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += L"https://dl.example/" + std::to_wstring(megabyte.size()) + L"?";
  struct Case {
    const char* what;
    const char* multiline;
    const std::wstring& text;
  } const cases[] = {
      {"10 000 lines", "true", lines},
      {"a 1 MB line", "true", megabyte},
      {"a 1 MB line in a single-line edit", "false", megabyte},
  };
  // A keystroke or a scroll may lay out at most three blocks' worth of characters, whatever the
  // text's length.
  const std::size_t bound = 3 * EditTextLayout::kBlockCharacters;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto counting = std::make_shared<CountingMeasurer>();
    // Set as the global measurer too, so measuring the edit does outside paint is counted along
    // with the paint context's.
    GlobalManager::SetTextMeasurer(counting);
    window_.LoadSkin(std::string(R"(<Window size="300,120" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" height="100" padding="4,2,4,2" normaltextcolor="#ff000000" multiline=")") +
                     c.multiline + R"("/></VBox></Window>)");
    auto* edit = static_cast<RichEdit*>(window_.FindControl(L"edit"));
    window_.ArrangeNow();
    edit->SetText(c.text);
    edit->SetFocus();
    // The caret goes to the middle, far from both ends, where no block is already laid out by the
    // first paint.
    edit->SetSel(static_cast<int>(c.text.size() / 2), static_cast<int>(c.text.size() / 2));
    // What an action and the repaint after it lay out; the picture shows text.
    auto work = [&](const std::function<void()>& action) {
      counting->characters = 0;
      action();
      window_.ArrangeNow();
      kit::OffscreenCanvas canvas(300, 120, kit::RenderOptions{});
      MeasuredContext context(canvas.Context(), *counting);
      window_.GetRoot()->Paint(&context, {0, 0, 300, 120});
      const kit::Image image = canvas.Snapshot();
      int ink = 0;
      for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 300; ++x) ink += image.ColorAt(x, y).R() < 100;
      }
      EXPECT_GT(ink, 100) << "the text shows";
      return counting->characters;
    };
    // The first paint lays out the shown blocks; its cost is paid here and not checked.
    work([] {});
    EXPECT_LE(work([&] { window_.InjectChar(L'k'); }), bound) << "a keystroke";
    EXPECT_EQ(edit->GetCaretIndex(), static_cast<int>(c.text.size() / 2) + 1) << "typed";
    // A repaint with nothing changed reuses every kept block, so it must lay out no characters at
    // all.
    EXPECT_EQ(work([] {}), 0u) << "a caret blink";
    const std::size_t scroll = work([&] {
      // A wheel delta of -120 scrolls a multi-line edit down. A single-line edit cannot take the
      // wheel, so Home scrolls it instead.
      if (edit->IsMultiLine()) window_.InjectMouseWheel({150, 50}, -120);
      else window_.InjectKeyDown(0x24);  // Home: the line's start comes into view
    });
    EXPECT_LE(scroll, bound) << "a scroll";
  }
}

// A line far wider than anything Pango can place at once shows as its end alone would: each block of it is laid out
// on its own and placed exactly, so nothing is garbled however long the line.
TEST_F(RichEditPaintTest, AMegabyteLineShowsItsEndAsTheEndAloneWould) {
  std::wstring megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += L"0123456789";
  // The tail of 120 characters is itself longer than the edit is wide. Both pictures therefore
  // show a line scrolled to its end, with the caret after it.
  megabyte += L"澄川END";
  const std::wstring end = megabyte.substr(megabyte.size() - 120);
  auto shown = [&](const std::wstring& text) {
    edit_->SetText(text);
    edit_->SetFocus();
    return Paint();
  };
  const kit::Image alone = shown(end);
  // Identical pictures mean the million characters before the tail shift nothing in how the tail
  // is placed.
  const std::vector<Pixel> differences = Differences(alone, shown(megabyte));
  // The message reads differences[0] only when the expectation fails, and then there is at least
  // one difference.
  EXPECT_TRUE(differences.empty()) << differences.size() << " pixels differ, the first at " << differences[0].x
                                   << "," << differences[0].y;
}

}  // namespace
}  // namespace ui
