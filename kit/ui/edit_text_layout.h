#pragma once
// ui::EditTextLayout: an edit's text laid out block by block and kept. A block is a line of the text (between line
// breaks) or, of a line longer than a block's worth of characters, a piece cut after a space or punctuation where
// there is one. Each block is laid out on its own: an edit lays out again only the blocks it touched, and a paint,
// a caret blink or a scroll lays out only the blocks it shows that were not kept (the most recently used layouts
// are kept; the others are dropped, their sizes remembered). Blocks of a multi-line text stack down, those of a
// single line run side by side, at exact (subpixel) positions, so that a text of ordinary lines shows as one
// layout of it would; a line longer than a block also wraps where its blocks meet.
//
// Coordinates are the text's own (its top-left is 0,0) unless a call takes the origin the text is shown at.
// Indexes count characters of the text, line breaks included.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/render_context.h"

namespace ui {

class EditTextLayout {
 public:
  static constexpr std::size_t kBlockCharacters = 1000;
  // Most layouts kept at once: several edits' worth of shown blocks.
  static constexpr std::size_t kKeptLayouts = 128;

  explicit EditTextLayout(std::size_t block_characters = kBlockCharacters);

  // How the text is laid out: wrap_width 0 is one line, never wrapped. A change (or another measurer in the
  // kit) lays everything out again when next asked.
  void SetFormat(const FontSpec& font, int wrap_width, std::uint32_t style);
  void SetText(std::wstring text);
  // Characters [from, from + removed) became `inserted`: only the blocks that held them are laid out again.
  void Replace(std::size_t from, std::size_t removed, const std::wstring& inserted);
  const std::wstring& Text() const { return text_; }

  // Width of the widest line (a single line: all of it), height of all lines, displayed lines.
  TextMetrics Metrics() const;
  // The caret before character `index`.
  UiRect CaretRect(std::size_t index) const;
  // The caret after character index - 1, on that character's line: where a displayed line ends although the same
  // index starts the next one.
  UiRect CaretAtLineEnd(std::size_t index) const;
  // Highlights of characters [from, to) within `visible` (a line break in the span is a narrow mark at its line's
  // end).
  std::vector<UiRect> SelectionRects(std::size_t from, std::size_t to, const UiRect& visible) const;
  std::size_t IndexAtPoint(CPoint point) const;
  // Where End goes from the displayed line at height `y`: the index, and whether the caret shows there at the
  // line's end rather than at the next line's start.
  struct LineEnd {
    std::size_t index;
    bool at_line_end;
  };
  LineEnd DisplayedLineEnd(int y) const;
  // Draws the blocks that show within `clip` (client pixels), the text's top-left at `origin`.
  void Paint(IRenderContext* context, CPoint origin, const UiRect& clip, Color color) const;

  std::size_t BlockCount() const;

 private:
  struct Block {
    std::size_t start = 0;
    std::size_t length = 0;
    bool ends_line = false;  // a line break follows; otherwise the next block goes on with the same line
    SubpixelPoint position;  // top-left in the text
    SubpixelPoint size;
    TextMetrics metrics;
    mutable std::unique_ptr<ITextLayout> layout;
    mutable std::uint64_t used = 0;
    std::size_t End() const { return start + length; }
  };

  bool Multiline() const { return (style_ & kTextSingleLine) == 0; }
  // Lays everything out when the format, the measurer or the whole text changed since.
  void Update() const;
  // Blocks of text [from, to), the last one followed by a line break when `ends_line`; measured, laid out (kept
  // when `keep`).
  std::vector<Block> Split(std::size_t from, std::size_t to, bool ends_line, bool keep) const;
  // Cut points of a line piece [from, to) longer than a block, into pieces of about equal length.
  void CutLine(std::size_t from, std::size_t to, std::vector<std::size_t>* cuts) const;
  std::size_t CutNear(std::size_t from, std::size_t to, std::size_t target) const;
  void Measure(Block* block, bool keep) const;
  void PlaceFrom(std::size_t first) const;
  const ITextLayout& LayoutOf(const Block& block) const;
  void KeepWithin() const;
  // The block holding caret index `index`: the last that starts at or before it.
  std::size_t BlockAt(std::size_t index) const;
  // The block at a point along the axis blocks are placed on.
  std::size_t BlockAtPoint(CPoint point) const;
  // Blocks [first, last) that show within `visible` (text coordinates).
  std::pair<std::size_t, std::size_t> BlocksWithin(const UiRect& visible) const;

  std::size_t block_characters_;
  std::wstring text_;
  FontSpec font_;
  int wrap_width_ = 0;
  std::uint32_t style_ = kTextSingleLine;
  mutable std::vector<Block> blocks_;
  mutable bool stale_ = true;
  mutable ITextMeasurer* measurer_ = nullptr;
  mutable std::uint64_t measurer_generation_ = 0;
  mutable std::uint64_t clock_ = 0;
  mutable std::size_t kept_ = 0;
};

}  // namespace ui
