// An edit's text kept laid out block by block: after any run of edits it answers as a fresh layout of the same text
// would, an edit lays out only what it touched, and what is kept stays bounded however far the text is scrolled.

#include "kit/ui/edit_text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/ui/fixed_text_measurer.h"
#include "kit/ui/ui_test_support.h"

namespace ui {
namespace {

constexpr int kWrap = 120;  // 20 ASCII characters a line with the fixed measurer's 12 px font
constexpr std::size_t kSmallBlocks = 8;

// The fixed measurer, counting the characters it lays out for keeping and the layouts alive.
class BlockCountingMeasurer : public FixedTextMeasurer {
 public:
  std::unique_ptr<ITextLayout> LayOut(const std::wstring& text, const FontSpec& font, int wrap_width,
                                      std::uint32_t style) override {
    characters += text.size();
    class Counted : public MeasuredTextLayout {
     public:
      Counted(BlockCountingMeasurer& owner, const std::wstring& text, const FontSpec& font, int wrap, std::uint32_t style)
          : MeasuredTextLayout(owner, text, font, wrap, style), owner_(owner) {
        ++owner_.alive;
      }
      ~Counted() override { --owner_.alive; }

     private:
      BlockCountingMeasurer& owner_;
    };
    return std::make_unique<Counted>(*this, text, font, wrap_width, style);
  }
  std::size_t characters = 0;
  std::size_t alive = 0;
};

class EditTextLayoutTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    GlobalManager::SetTextMeasurer(measurer_);
  }
  static EditTextLayout Made(const std::wstring& text, bool multiline, std::size_t block = kSmallBlocks) {
    EditTextLayout layout(block);
    layout.SetFormat(GlobalManager::GetFont(L"system_12"), multiline ? kWrap : 0,
                     multiline ? kTextWordWrap : kTextSingleLine);
    layout.SetText(text);
    return layout;
  }
  // Everything the edit asks of a layout, compared with a fresh layout of the same text.
  static void ExpectAnswersAsFresh(const EditTextLayout& kept, bool multiline, std::size_t block) {
    const EditTextLayout fresh = Made(kept.Text(), multiline, block);
    ASSERT_EQ(kept.Metrics(), fresh.Metrics());
    for (std::size_t i = 0; i <= kept.Text().size(); ++i) {
      ASSERT_EQ(kept.CaretRect(i), fresh.CaretRect(i)) << "caret " << i;
      ASSERT_EQ(kept.CaretAtLineEnd(i), fresh.CaretAtLineEnd(i)) << "caret at a line's end " << i;
    }
    const TextMetrics metrics = kept.Metrics();
    for (int y = -5; y < metrics.height + 5; y += 7) {
      for (int x = -5; x < metrics.width + 5; x += 5) {
        ASSERT_EQ(kept.IndexAtPoint({x, y}), fresh.IndexAtPoint({x, y})) << x << "," << y;
      }
    }
    const UiRect all{-10, -10, metrics.width + 10, metrics.height + 10};
    const std::size_t size = kept.Text().size();
    for (std::size_t from = 0; from < size; from += 3) {
      ASSERT_EQ(kept.SelectionRects(from, size - from / 2, all), fresh.SelectionRects(from, size - from / 2, all));
    }
  }

  std::shared_ptr<BlockCountingMeasurer> measurer_ = std::make_shared<BlockCountingMeasurer>();
};

// Edits of every kind, at the starts, ends and joins of blocks: typed and deleted characters, line breaks added and
// taken away, pieces pasted over selections. A single line's blocks sit side by side, so even where a long line is
// cut the kept layout must answer exactly as a fresh one; so must lines shorter than a block.
TEST_F(EditTextLayoutTest, AfterAnyEditsItAnswersAsAFreshLayoutOfTheText) {
  struct Case {
    const char* what;
    bool multiline;
    std::wstring text;
  } const cases[] = {
      {"a single line longer than many blocks", false, L"https://dl.example/a/b?c=1&d=2 澄川软件 lorem ipsum dolor sit"},
      {"short lines", true, L"ab\ncd\n\nefgh\nij\n"},
      {"lines that wrap", true, L"abcdefghijklmnopqrstuvwxy\n澄川软件管家\n\nz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(25);
    // Lines of a multi-line text wrap where their blocks meet: there, only lines shorter than a block answer as one
    // layout would.
    const std::size_t block = c.multiline ? EditTextLayout::kBlockCharacters : kSmallBlocks;
    EditTextLayout layout = Made(c.text, c.multiline, block);
    // Laid out before the edits start, so the edits change kept blocks.
    layout.Metrics();
    const std::wstring pieces[] = {L"", L"x", L"\n", L"yz\nw", L"澄", L"0123456789abcdef", L"\n\n"};
    for (int step = 0; step < 60; ++step) {
      const std::size_t size = layout.Text().size();
      const std::size_t from = std::uniform_int_distribution<std::size_t>(0, size)(random);
      const std::size_t removed = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(size - from, 12))(random);
      std::wstring piece = pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
      if (!c.multiline) std::replace(piece.begin(), piece.end(), L'\n', L' ');
      layout.Replace(from, removed, piece);
      SCOPED_TRACE(testing::Message() << "step " << step << ": " << from << "+" << removed << " -> " << piece.size());
      ASSERT_NO_FATAL_FAILURE(ExpectAnswersAsFresh(layout, c.multiline, block));
    }
  }
}

// What a keystroke costs: the blocks it touched, never the text; typing or deleting at one place for a long time
// neither piles the text into one block nor crumbles it into many small ones.
TEST_F(EditTextLayoutTest, AnEditLaysOutOnlyTheBlocksItTouched) {
  std::wstring lines;
  for (int i = 0; i < 10000; ++i) lines += L"line " + std::to_wstring(i) + L" of ten thousand\n";
  const std::wstring one_line(1 << 20, L'x');
  struct Case {
    const char* what;
    std::wstring text;
    bool multiline;
  } const cases[] = {
      {"10 000 lines", lines, true},
      {"a 1 MB line, wrapped", one_line, true},
      {"a 1 MB line, on one line", one_line, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditTextLayout layout = Made(c.text, c.multiline, EditTextLayout::kBlockCharacters);
    layout.Metrics();
    const std::size_t blocks = layout.BlockCount();
    std::size_t at = c.text.size() / 2;
    std::size_t worst = 0;
    auto edit = [&](std::size_t removed, const std::wstring& piece) {
      measurer_->characters = 0;
      layout.Replace(at, removed, piece);
      layout.CaretRect(at);
      worst = std::max(worst, measurer_->characters);
    };
    constexpr int kTyped = 2000;
    for (int i = 0; i < kTyped; ++i) edit(0, std::wstring(1, L'k')), ++at;
    EXPECT_LE(worst, 2 * EditTextLayout::kBlockCharacters) << "typing";
    EXPECT_LE(layout.BlockCount(), blocks + kTyped / (EditTextLayout::kBlockCharacters / 4) + 1);
    worst = 0;
    for (int i = 0; i < 2 * kTyped; ++i) --at, edit(1, L"");
    EXPECT_LE(worst, 3 * EditTextLayout::kBlockCharacters) << "deleting";
    EXPECT_LE(layout.BlockCount(), blocks + 1) << "no trail of small blocks";
    EXPECT_GE(layout.BlockCount() * (EditTextLayout::kBlockCharacters * 5 / 4), layout.Text().size())
        << "nor big ones";
    // Selections of most of a block deleted here and there, until a third of the text is gone.
    std::mt19937 random(11);
    const std::size_t kept = layout.Text().size() * 2 / 3;
    worst = 0;
    while (layout.Text().size() > kept) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(
          EditTextLayout::kBlockCharacters / 2, EditTextLayout::kBlockCharacters)(random);
      at = std::uniform_int_distribution<std::size_t>(0, layout.Text().size() - length)(random);
      edit(length, L"");
    }
    EXPECT_LE(worst, 3 * EditTextLayout::kBlockCharacters) << "deleting selections";
    EXPECT_LE(layout.BlockCount(), blocks + 1) << "deleting never adds blocks";
  }
}

// Showing, scrolling through and selecting all of a long text keeps a bounded number of layouts alive, and a paint
// of what shows lays out nothing that is kept.
TEST_F(EditTextLayoutTest, ScrollingThroughKeepsABoundedNumberOfLayouts) {
  std::wstring lines;
  for (int i = 0; i < 10000; ++i) lines += L"line " + std::to_wstring(i) + L"\n";
  EditTextLayout layout = Made(lines, true, EditTextLayout::kBlockCharacters);
  const int height = layout.Metrics().height;
  EXPECT_EQ(measurer_->alive, 0u) << "measuring keeps no layout";
  for (int top = 0; top < height; top += 45) {
    const UiRect view{0, top, kWrap, top + 90};
    layout.SelectionRects(0, lines.size(), view);
    layout.IndexAtPoint({10, top + 40});
    ASSERT_LE(measurer_->alive, EditTextLayout::kKeptLayouts + EditTextLayout::kKeptLayouts / 2) << top;
  }
  const UiRect view{0, height / 2, kWrap, height / 2 + 90};
  layout.SelectionRects(0, lines.size(), view);
  const std::size_t shown = layout.IndexAtPoint({10, height / 2 + 40});
  measurer_->characters = 0;
  layout.SelectionRects(0, lines.size(), view);
  layout.CaretRect(shown);
  EXPECT_EQ(measurer_->characters, 0u) << "what shows again is kept";
}

}  // namespace
}  // namespace ui
