// What a rich edit paints besides its text: the caret, the selection behind the text, the pre-edit underline. Each
// check paints the same edit twice, differing in one thing, and looks at where the pictures differ.

#include <gtest/gtest.h>

#include <set>

#include "kit/render/offscreen_canvas.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

constexpr int kInset = 4;

struct Pixel {
  int x;
  int y;
  Color color;  // in the second picture
};

class RichEditPaintTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    window_.LoadSkin(R"(<Window size="200,50" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" height="30" padding="4,0,4,0" normaltextcolor="#ff000000"/>
        <Control name="elsewhere"/></VBox></Window>)");
    edit_ = static_cast<RichEdit*>(window_.FindControl(L"edit"));
  }

  kit::Image Paint() {
    window_.ArrangeNow();
    kit::OffscreenCanvas canvas(200, 50, kit::RenderOptions{});
    window_.GetRoot()->Paint(&canvas.Context(), {0, 0, 200, 50});
    return canvas.Snapshot();
  }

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit_->SetReadOnly(c.read_only);
    edit_->SetText(c.text);
    edit_->SetSel(c.caret, c.caret);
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
    const int expected = std::min(CaretX(c.text, static_cast<std::size_t>(c.caret)), 200 - kInset - 1);
    EXPECT_EQ(columns, std::set<int>{expected});
    EXPECT_GE(caret.size(), 12u) << "one line high";
    EXPECT_LE(caret.size(), 30u);
  }
}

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
  EXPECT_GT(dark_between(caret - 20, caret), 20) << "the line's end shows left of the caret";
  EXPECT_EQ(dark_between(kInset, caret - 30), 0) << "only spaces before it";
}

TEST_F(RichEditPaintTest, TheSelectionIsHighlightedBehindTheSelectedCharactersOnly) {
  edit_->SetText(L"abcdef");
  struct Case {
    int start;
    int end;
  } const cases[] = {{1, 4}, {4, 1}, {0, 6}};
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
      selection_coloured += p.color.B() > 200 && p.color.R() < 200;
    }
    EXPECT_GT(selection_coloured, (right - left) * 8) << "a band one line high";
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
  EXPECT_GE(static_cast<int>(underline.size()), (CaretX(L"xyab", 4) - CaretX(L"xyab", 2)) * 3 / 4);
}

TEST_F(RichEditPaintTest, AScrolledMultiLineEditShowsTheCaretsLineOnly) {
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
    edit_->SetSel(c.caret, c.caret);
    EXPECT_EQ(edit_->GetScrollOffsetY() > 0, c.scrolled);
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

  window_.InjectFocus(false);
  EXPECT_TRUE(Differences(unfocused, Paint()).empty()) << "no caret while the window has no keyboard";
  window_.InjectFocus(true);
  EXPECT_TRUE(Differences(focused, Paint()).empty()) << "the caret is back";

  // The selection stays highlighted while the window has no keyboard.
  window_.InjectFocus(false);
  edit_->SetSel(1, 4);
  EXPECT_FALSE(Differences(unfocused, Paint()).empty());
}

}  // namespace
}  // namespace ui
