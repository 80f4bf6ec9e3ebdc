/*
 * Keeps an edit's text split into blocks, each measured with the kit's current text measurer, and
 * answers caret, hit, selection and paint queries by finding the block concerned and asking its
 * own layout, offset by the block's position. Update rebuilds every block when stale_ is set or
 * the measurer or its generation changed. Replace instead re-splits only the blocks an edit
 * touched, shifts the starts after them and re-places positions from there. Layouts are made on
 * demand by LayoutOf and stamped from a shared clock, and KeepWithin drops the least recently used
 * once more than kKeptLayouts are held.
 */
#include "kit/ui/edit_text_layout.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/ui/global_manager.h"

namespace ui {
namespace {

constexpr wchar_t kZeroWidthJoiner = 0x200D;
// Beyond the right end of any displayed line.
constexpr int kFarRight = 1 << 20;

// A long line is cut after one of these where it can be: a space, a separator of a link, or a character that
// stands on its own in CJK text.
bool BreaksAfter(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return c == L' ' || c == L'\t' || c == L'/' || c == L'-' || c == L'?' || c == L'&' || c == L'=' || c == L',' ||
         c == L';' || (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// A character that belongs with the one before it (a combining mark, a joiner, a variation selector, an emoji
// modifier, a surrogate pair's second half, a Hangul vowel or final): never cut off from it.
bool JoinsPrevious(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1160 && u <= 0x11FF) || (u >= 0x1AB0 && u <= 0x1AFF) ||
         (u >= 0x1DC0 && u <= 0x1DFF) || u == 0x200C || u == kZeroWidthJoiner || (u >= 0x20D0 && u <= 0x20FF) ||
         (u >= 0xDC00 && u <= 0xDFFF) || (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0xFE20 && u <= 0xFE2F) ||
         (u >= 0x1F3FB && u <= 0x1F3FF) || (u >= 0xE0100 && u <= 0xE01EF);
}

}  // namespace

// Blocks never go below 8 characters, so CutNear's search window of block_characters_ / 8 is at
// least 1.
EditTextLayout::EditTextLayout(std::size_t block_characters) : block_characters_(std::max<std::size_t>(8, block_characters)) {}

void EditTextLayout::SetFormat(const FontSpec& font, int wrap_width, std::uint32_t style) {
  // Where the text sits in the edit is the edit's business; an edit scrolls, it never cuts its text short.
  style &= ~static_cast<std::uint32_t>(kTextVCenter | kTextBottom | kTextEndEllipsis);
  // A single line is never wrapped, so a width passed with the single-line style does not count as
  // a change of format.
  if ((style & kTextSingleLine) != 0) wrap_width = 0;
  // An unchanged format keeps every block and its layouts; only a real change marks everything
  // stale for the next Update.
  if (font == font_ && wrap_width == wrap_width_ && style == style_) return;
  font_ = font;
  wrap_width_ = wrap_width;
  style_ = style;
  stale_ = true;
}

void EditTextLayout::SetText(std::wstring text) {
  // Any new text, even an equal one, throws away all blocks at the next Update; Replace is what
  // keeps them.
  text_ = std::move(text);
  stale_ = true;
}

void EditTextLayout::Replace(std::size_t from, std::size_t removed, const std::wstring& inserted) {
  // Arguments are clamped to the text: a from past the end appends, and removed stops at the end.
  from = std::min(from, text_.size());
  removed = std::min(removed, text_.size() - from);
  // An edit that changes nothing leaves the blocks and their kept layouts untouched.
  if (removed == 0 && inserted.empty()) return;
  text_.replace(from, removed, inserted);
  // The text is already replaced; when the blocks are not current for this measurer there is
  // nothing to patch, so the whole text is laid out again at the next Update.
  if (stale_ || measurer_ != &GlobalManager::GetTextMeasurer() ||
      measurer_generation_ != GlobalManager::TextMeasurerGeneration()) {
    stale_ = true;
    return;
  }
  // The blocks that held the replaced characters, found by where they started before; at the start of a piece of a
  // line, the piece before it too (what is typed there may belong with the character before).
  std::size_t first = BlockAt(from);
  if (first > 0 && from == blocks_[first].start && !blocks_[first - 1].ends_line) --first;
  // Maps an old index after the edit to its index in the new text: with 5 removed and 2 inserted,
  // old 50 becomes 47.
  const auto shift = [&](std::size_t index) { return index + inserted.size() - removed; };
  // This start is valid in the new text too, because it lies at or before from.
  const std::size_t start = blocks_[first].start;
  // from + removed is an old index; the block holding it is the last one whose text the edit
  // changed, and the line break after it lies outside the removed span.
  const std::size_t last = BlockAt(from + removed);
  // The layouts of a few blocks are kept (the edit shows them next); those of a long paste are only measured.
  const std::size_t end = shift(blocks_[last].End());
  // Split finds line breaks inside [start, end) again, so typed or deleted breaks add or merge
  // blocks; the last piece keeps the old last block's ends_line.
  std::vector<Block> pieces = Split(start, end, blocks_[last].ends_line, end - start <= 4 * block_characters_);
  const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(first);
  // With the same count the new blocks are moved over the old ones in place, with no erase and
  // insert shifting the vector's tail.
  if (pieces.size() == last - first + 1) {
    std::move(pieces.begin(), pieces.end(), at);
  } else {
    blocks_.erase(at, at + static_cast<std::ptrdiff_t>(last - first + 1));
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
  }
  // Blocks after the edit keep their text and so their layouts; only their starts move.
  for (std::size_t b = first + pieces.size(); b < blocks_.size(); ++b) blocks_[b].start = shift(blocks_[b].start);
  // Sizes before first did not change, so positions are recomputed only from first on.
  PlaceFrom(first);
  // The blocks Split just kept may have taken the count past the limit.
  KeepWithin();
}

void EditTextLayout::Update() const {
  ITextMeasurer& measurer = GlobalManager::GetTextMeasurer();
  const std::uint64_t generation = GlobalManager::TextMeasurerGeneration();
  if (!stale_ && measurer_ == &measurer && measurer_generation_ == generation) return;
  measurer_ = &measurer;
  measurer_generation_ = generation;
  // Every block is rebuilt without keeping, so a full layout keeps no layouts at all.
  kept_ = 0;
  // Even an empty text, or the empty line after a final line break, gives a block, so blocks_ is
  // never empty here, which Metrics' blocks_.back() relies on.
  blocks_ = Split(0, text_.size(), false, false);
  PlaceFrom(0);
  stale_ = false;
}

std::vector<EditTextLayout::Block> EditTextLayout::Split(std::size_t from, std::size_t to, bool ends_line,
                                                         bool keep) const {
  std::vector<Block> pieces;
  std::vector<std::size_t> cuts;
  // Each pass handles one line: end is its line break or to; the break belongs to no block, and
  // the next line starts one past it.
  for (std::size_t start = from;;) {
    std::size_t end = to;
    // A single-line layout does not treat a line break as a line end, so the whole span is one
    // line.
    if (Multiline()) {
      end = static_cast<std::size_t>(std::find(text_.begin() + static_cast<std::ptrdiff_t>(start),
                                               text_.begin() + static_cast<std::ptrdiff_t>(to), L'\n') -
                                     text_.begin());
    }
    cuts.clear();
    // Only a line longer than a block is cut; a line of exactly block_characters_ stays one block.
    if (end - start > block_characters_) CutLine(start, end, &cuts);
    cuts.push_back(end);
    for (std::size_t cut : cuts) {
      Block& piece = pieces.emplace_back();
      piece.start = start;
      piece.length = cut - start;
      // Only a line's last piece ends it; the span's final piece ends a line only when the caller
      // says a break follows.
      piece.ends_line = cut == end && (end < to || ends_line);
      start = cut;
    }
    if (end == to) break;
    start = end + 1;
  }
  for (Block& piece : pieces) Measure(&piece, keep);
  return pieces;
}

void EditTextLayout::CutLine(std::size_t from, std::size_t to, std::vector<std::size_t>* cuts) const {
  // count is the length divided by the block size, rounded up: 2500 characters in blocks of 1000
  // give 3 pieces, aimed at 833 and 1666 past from.
  const std::size_t count = (to - from + block_characters_ - 1) / block_characters_;
  std::size_t previous = from;
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t cut = CutNear(previous, to, from + (to - from) * k / count);
    // A cut that does not pass the previous one, or reaches the end, is skipped, so pieces are
    // never empty and stay in order.
    if (cut <= previous || cut >= to) continue;
    cuts->push_back(cut);
    previous = cut;
  }
}

std::size_t EditTextLayout::CutNear(std::size_t from, std::size_t to, std::size_t target) const {
  // The search spans an eighth of a block on each side of target, from the right, so the latest
  // break near target wins: with 1000-character blocks, target 833 is tried from 958 down to 708.
  const std::size_t window = block_characters_ / 8;
  const std::size_t low = std::max(from + 1, target > window ? target - window : 0);
  for (std::size_t cut = std::min(to - 1, target + window); cut >= low; --cut) {
    // A cut at cut falls between text_[cut - 1] and text_[cut]: allowed after a break character
    // unless the next one must stay with it.
    if (BreaksAfter(text_[cut - 1]) && !JoinsPrevious(text_[cut])) return cut;
  }
  // With no break nearby, the cut is at target itself, moved left past characters that join the
  // one before and past a joiner, but never to from or before it.
  std::size_t cut = std::max(target, from + 1);
  while (cut > from + 1 && (JoinsPrevious(text_[cut]) || text_[cut - 1] == kZeroWidthJoiner)) --cut;
  return cut;
}

void EditTextLayout::Measure(Block* block, bool keep) const {
  // Every block gets its metrics and exact size from a fresh layout; the layout is kept only when
  // asked, counted in kept_ and stamped as just used, and is otherwise destroyed on return.
  std::unique_ptr<ITextLayout> layout =
      measurer_->LayOut(text_.substr(block->start, block->length), font_, wrap_width_, style_);
  block->metrics = layout->Metrics();
  block->size = layout->ExactSize();
  if (!keep) return;
  block->layout = std::move(layout);
  block->used = ++clock_;
  ++kept_;
}

void EditTextLayout::PlaceFrom(std::size_t first) const {
  // Each block goes right after the one before: below it in a multi-line text, to its right on a
  // single line; the first block sits at 0,0.
  for (std::size_t b = first; b < blocks_.size(); ++b) {
    SubpixelPoint at;
    if (b > 0) {
      const Block& previous = blocks_[b - 1];
      at = Multiline() ? SubpixelPoint{0, previous.position.y + previous.size.y}
                       : SubpixelPoint{previous.position.x + previous.size.x, 0};
    }
    blocks_[b].position = at;
  }
}

const ITextLayout& EditTextLayout::LayoutOf(const Block& block) const {
  if (!block.layout) {
    // A dropped layout is laid out again from the block's text in the current format.
    block.layout = measurer_->LayOut(text_.substr(block.start, block.length), font_, wrap_width_, style_);
    ++kept_;
  }
  block.used = ++clock_;
  // The limit is enforced only once half again as many are held, so not every new layout scans all
  // blocks; the block was just stamped newest, so the layout returned is never the one dropped.
  if (kept_ > kKeptLayouts + kKeptLayouts / 2) KeepWithin();
  return *block.layout;
}

void EditTextLayout::KeepWithin() const {
  // Nothing to do while within the limit.
  if (kept_ <= kKeptLayouts) return;
  std::vector<const Block*> kept;
  for (const Block& block : blocks_) {
    if (block.layout) kept.push_back(&block);
  }
  if (kept.size() > kKeptLayouts) {
    const auto oldest_end = kept.end() - static_cast<std::ptrdiff_t>(kKeptLayouts);
    // nth_element puts the oldest layouts before oldest_end, in no particular order, and only
    // those are reset; the kKeptLayouts most recently used stay.
    std::nth_element(kept.begin(), oldest_end, kept.end(),
                     [](const Block* a, const Block* b) { return a->used < b->used; });
    for (auto it = kept.begin(); it != oldest_end; ++it) (*it)->layout.reset();
  }
  // kept_ is recounted from the blocks here rather than carried on.
  kept_ = std::min(kept.size(), kKeptLayouts);
}

std::size_t EditTextLayout::BlockAt(std::size_t index) const {
  // upper_bound finds the first block starting after index, and the one before it holds index; an
  // index at a line break maps to the block before the break, since the next block starts one past
  // it.
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                      [](std::size_t i, const Block& block) { return i < block.start; });
  return after == blocks_.begin() ? 0 : static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

std::size_t EditTextLayout::BlockAtPoint(CPoint point) const {
  const bool down = Multiline();
  // Pixels are turned into subpixel units to compare with block positions; a point before all
  // blocks gives block 0, one past them the last block.
  const std::int64_t along = (down ? point.y : point.x) * kSubpixelScale;
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), along, [down](std::int64_t at, const Block& b) {
    return at < (down ? b.position.y : b.position.x);
  });
  return after == blocks_.begin() ? 0 : static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

std::pair<std::size_t, std::size_t> EditTextLayout::BlocksWithin(const UiRect& visible) const {
  const bool down = Multiline();
  const std::int64_t low = (down ? visible.top : visible.left) * kSubpixelScale;
  const std::int64_t high = (down ? visible.bottom : visible.right) * kSubpixelScale;
  // first is the first block whose far edge passes low, last the first starting at or after high;
  // both tests hold for a prefix because positions ascend along the axis.
  const auto first = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return (down ? b.position.y + b.size.y : b.position.x + b.size.x) <= low;
  });
  const auto last = std::partition_point(first, blocks_.end(), [&](const Block& b) {
    return (down ? b.position.y : b.position.x) < high;
  });
  return {static_cast<std::size_t>(first - blocks_.begin()), static_cast<std::size_t>(last - blocks_.begin())};
}

TextMetrics EditTextLayout::Metrics() const {
  Update();
  const Block& last = blocks_.back();
  TextMetrics metrics;
  // A single line is as wide as the point where its last block ends and as tall as its tallest
  // block.
  if (!Multiline()) {
    metrics.width = CeilToPixel(last.position.x + last.size.x);
    for (const Block& block : blocks_) metrics.height = std::max(metrics.height, block.metrics.height);
    metrics.line_count = 1;
    return metrics;
  }
  // Lines stack, so the widest block gives the width and the displayed lines add up; the height is
  // where the last block ends, rounded up to a whole pixel.
  for (const Block& block : blocks_) {
    metrics.width = std::max(metrics.width, block.metrics.width);
    metrics.line_count += block.metrics.line_count;
  }
  metrics.height = CeilToPixel(last.position.y + last.size.y);
  return metrics;
}

UiRect EditTextLayout::CaretRect(std::size_t index) const {
  Update();
  const Block& block = blocks_[BlockAt(index)];
  // The index is made local to its block and clamped to the block's length, so an index past the
  // text puts the caret at the end of the last block.
  return LayoutOf(block).CaretRect(std::min(index - std::min(index, block.start), block.length), block.position);
}

UiRect EditTextLayout::CaretAtLineEnd(std::size_t index) const {
  Update();
  // Index 0 has no character before it, and an index past the text falls back to the plain caret.
  if (index == 0 || index > text_.size()) return CaretRect(index);
  const std::size_t b = BlockAt(index);
  const Block& block = blocks_[b];
  // At a block's start the character before ends the previous block: the plain caret when a line
  // break separates them, otherwise the previous block's end caret.
  if (index == block.start) {
    if (b == 0 || blocks_[b - 1].ends_line) return CaretRect(index);
    const Block& before = blocks_[b - 1];
    return LayoutOf(before).CaretRect(before.length, before.position);
  }
  // Otherwise the caret of character index - 1, moved right by that character's width measured
  // alone on one line, stays on that character's displayed line even where the line wraps after
  // it.
  const int width = measurer_->MeasureText(text_.substr(index - 1, 1), font_, 0, kTextSingleLine).width;
  return LayoutOf(block).CaretRect(index - 1 - block.start, block.position).Offset(width, 0);
}

std::vector<UiRect> EditTextLayout::SelectionRects(std::size_t from, std::size_t to, const UiRect& visible) const {
  Update();
  std::vector<UiRect> rects;
  to = std::min(to, text_.size());
  if (from >= to) return rects;
  const auto [shown_first, shown_end] = BlocksWithin(visible);
  // The width shown for a selected line break is a third of the font size, at least 1 pixel: 12 px
  // gives 4.
  const int mark = std::max(1, font_.size_px / 3);
  // Starts at the later of the block holding from and the first shown block, and stops at the
  // shown end or the first block starting past to.
  for (std::size_t b = std::max(shown_first, BlockAt(from)); b < shown_end; ++b) {
    const Block& block = blocks_[b];
    if (block.start > to) break;
    const std::size_t rects_before = rects.size();
    // The selection's span within the block; a from before the block starts it at the block's
    // first character.
    const std::size_t local_from = from - std::min(from, block.start);
    const std::size_t local_to = std::min(to, block.End()) - block.start;
    if (local_to > local_from) {
      for (const UiRect& r : LayoutOf(block).SelectionRects(local_from, local_to, block.position)) {
        // Pieces of one line side by side make one highlight.
        UiRect* before = rects.empty() ? nullptr : &rects.back();
        if (before && before->top == r.top && before->bottom == r.bottom && before->right >= r.left) {
          before->right = std::max(before->right, r.right);
        } else {
          rects.push_back(r);
        }
      }
    }
    // The break after a block is selected only when the block ends a line and from <= End < to.
    if (!block.ends_line || to <= block.End() || from > block.End()) continue;
    // The line break is selected too: a narrow mark past the line's end.
    const UiRect end = LayoutOf(block).CaretRect(block.length, block.position);
    // The mark lengthens this block's last highlight when it is on the same row; otherwise it
    // stands alone, as on an empty line.
    if (rects.size() > rects_before && rects.back().top == end.top) {
      rects.back().right = std::max(rects.back().right, end.left) + mark;
    } else {
      rects.push_back({end.left, end.top, end.left + mark, end.bottom});
    }
  }
  return rects;
}

std::size_t EditTextLayout::IndexAtPoint(CPoint point) const {
  Update();
  const Block& block = blocks_[BlockAtPoint(point)];
  // The block's hit index is clamped to its length, so the result never lies past the block's end.
  return block.start + std::min(block.length, LayoutOf(block).IndexAtPoint(point, block.position));
}

EditTextLayout::LineEnd EditTextLayout::DisplayedLineEnd(int y) const {
  Update();
  const std::size_t b = BlockAtPoint({0, y});
  const Block& block = blocks_[b];
  const ITextLayout& layout = LayoutOf(block);
  // A hit far to the right on row y gives the last index of that displayed row within the block.
  const std::size_t last = std::min(block.length, layout.IndexAtPoint({kFarRight, y}, block.position));
  // At the block's end the caret shows at the line's end only when the line goes on in a next
  // block, which starts at the same index.
  if (last == block.length) return {block.End(), !block.ends_line && b + 1 < blocks_.size()};
  // Short of the block's end, the line wraps when the next character starts a line below.
  const bool wraps = layout.CaretRect(last + 1, block.position).top > layout.CaretRect(last, block.position).top;
  // A wrapped row ends after its last character: last 19 gives block.start + 20, shown at the
  // row's end.
  return {block.start + last + (wraps ? 1 : 0), wraps};
}

void EditTextLayout::Paint(IRenderContext* context, CPoint origin, const UiRect& clip, Color color) const {
  Update();
  // The clip is moved into text coordinates to find the shown blocks, each drawn at origin plus
  // its subpixel position, laying out again any block whose layout was dropped.
  const auto [first, end] = BlocksWithin(clip.Offset(-origin.x, -origin.y));
  const SubpixelPoint at = SubpixelPoint::FromPixels(origin);
  for (std::size_t b = first; b < end; ++b) {
    const Block& block = blocks_[b];
    context->DrawTextLayout(LayoutOf(block), {at.x + block.position.x, at.y + block.position.y}, color);
  }
}

std::size_t EditTextLayout::BlockCount() const {
  // Counted after Update, so the count matches the current text and format.
  Update();
  return blocks_.size();
}

}  // namespace ui
