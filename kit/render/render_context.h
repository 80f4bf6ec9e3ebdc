#pragma once
// What a control paints with. The kit's controls draw through IRenderContext only, so the same paint code serves
// a real window (the host hands over its drawing surface) and an offscreen picture (tests, PaintToImage).
//
// Coordinates are physical pixels of the window's client area; rectangles are half-open. Fonts arrive already
// resolved and DPI-scaled (a skin's font id is looked up by the skin layer, which owns global.xml). Image
// descriptors are the skins' text ("file='…' source='l,t,r,b' corner='…' fade='…' xtiled='true'…" or a plain path);
// the context resolves them against the window's skin folder and DPI scale it was created with.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/render/ui_types.h"

namespace ui {

class Bitmap;

// A font as painting needs it. "system" (or an empty family) is the kit's CJK-capable UI face.
struct FontSpec {
  std::wstring family = L"system";
  int size_px = 12;  // physical pixels, already scaled
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// Text placement flags, combined with '|'. Horizontal and vertical alignment default to left and top.
enum TextStyle : std::uint32_t {
  kTextLeft = 0,
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kTextTop = 0,
  kTextVCenter = 1u << 2,
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 4,   // line breaks shown as spaces, never wrapped
  kTextEndEllipsis = 1u << 5,  // cut with "…" at the end when it does not fit
  kTextWordWrap = 1u << 6,     // wrap at the rect's width (ignored with kTextSingleLine)
};

struct TextMetrics {
  int width = 0;       // of the widest line, physical pixels
  int height = 0;      // of all lines
  int line_count = 0;  // 1 for an empty text: an empty edit still shows one line
  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

// Positions in 1/kSubpixelScale of a pixel. Pieces of one text laid out apart and placed at exact positions keep
// their lines where a single layout of the whole text puts them (line heights are not whole pixels).
inline constexpr std::int64_t kSubpixelScale = 1024;

struct SubpixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  static constexpr SubpixelPoint FromPixels(CPoint p) { return {p.x * kSubpixelScale, p.y * kSubpixelScale}; }
  friend bool operator==(const SubpixelPoint&, const SubpixelPoint&) = default;
};

// The pixel a subpixel position rounds to, halves up, as text layouts round their own positions.
constexpr int RoundToPixel(std::int64_t subpixels) {
  const std::int64_t shifted = subpixels + kSubpixelScale / 2;
  const std::int64_t floor = shifted >= 0 ? shifted / kSubpixelScale : -((-shifted + kSubpixelScale - 1) / kSubpixelScale);
  return static_cast<int>(std::clamp<std::int64_t>(floor, INT32_MIN, INT32_MAX));
}

// The whole pixels a subpixel extent covers.
constexpr int CeilToPixel(std::int64_t subpixels) {
  return static_cast<int>(std::clamp<std::int64_t>((subpixels + kSubpixelScale - 1) / kSubpixelScale, 0, INT32_MAX));
}

// A text laid out once and kept: an edit holds one per block of its text, so that a caret blink, a scroll or a
// keystroke in another block lays nothing out again. Geometry is what ITextMeasurer gives for the same text, font,
// wrap width and style (which here keeps its alignment), with the layout's top-left placed at `origin`.
class ITextLayout {
 public:
  virtual ~ITextLayout() = default;
  virtual const std::wstring& Text() const = 0;
  virtual const FontSpec& Font() const = 0;
  virtual int WrapWidth() const = 0;
  virtual std::uint32_t Style() const = 0;
  virtual TextMetrics Metrics() const = 0;
  // The widest line's width and all lines' height, exactly: where the next piece of the text starts.
  virtual SubpixelPoint ExactSize() const = 0;
  virtual UiRect CaretRect(std::size_t index, SubpixelPoint origin) const = 0;
  virtual std::vector<UiRect> SelectionRects(std::size_t from, std::size_t to, SubpixelPoint origin) const = 0;
  virtual std::size_t IndexAtPoint(CPoint point, SubpixelPoint origin) const = 0;
};

// Measures text the way DrawText lays it out. Layout (auto sizes, line counts) goes through this interface so that
// tests can use a fixed measurer and the program the real one.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // wrap_width <= 0 (or kTextSingleLine in style) measures without wrapping.
  virtual TextMetrics MeasureText(const std::wstring& text, const FontSpec& font, int wrap_width,
                                  std::uint32_t style) = 0;

  // Caret geometry for editing, in the text's own left-aligned layout (top-left of the text = 0,0), laid out as
  // MeasureText lays it out. Indexes count characters of text; index == text.size() is the end.
  // The caret before character index: 1 pixel wide, one line high. An index past the end is the end.
  virtual UiRect CaretRect(const std::wstring& text, const FontSpec& font, int wrap_width, std::uint32_t style,
                           std::size_t index) {
    // Without a real layout: lines split at '\n' only, each character measured as a prefix of its line.
    index = std::min(index, text.size());
    const std::size_t line_start = index == 0 ? 0 : text.rfind(L'\n', index - 1) + 1;
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(index), L'\n'));
    const int line_height = MeasureText(L"", font, 0, 0).height;
    const int x = MeasureText(text.substr(line_start, index - line_start), font, 0, kTextSingleLine).width;
    (void)wrap_width;
    (void)style;
    return {x, line * line_height, x + 1, (line + 1) * line_height};
  }
  // What highlights characters [from, to) of text (a selection, a pre-edit span), in the same layout as CaretRect:
  // one rect per displayed line the span touches, one line high, from the span's leftmost to its rightmost x on
  // that line. A line break inside the span is a narrow mark at its line's end (a third of the font size, at least
  // a pixel), so a selected empty line still shows. Measurers with a real layout lay the text out once here: a
  // painted selection must not cost a layout per selected character.
  virtual std::vector<UiRect> SelectionRects(const std::wstring& text, const FontSpec& font, int wrap_width,
                                             std::uint32_t style, std::size_t from, std::size_t to) {
    std::vector<UiRect> rects;
    to = std::min(to, text.size());
    if (from >= to) return rects;
    UiRect here = CaretRect(text, font, wrap_width, style, from);
    for (std::size_t i = from; i < to; ++i) {
      const UiRect next = CaretRect(text, font, wrap_width, style, i + 1);
      UiRect cell = here;
      if (next.top == here.top) {
        cell.left = std::min(here.left, next.left);
        cell.right = std::max(here.left, next.left);
      } else {
        cell.right = here.left + std::max(1, font.size_px / 3);
      }
      if (!rects.empty() && rects.back().top == cell.top && rects.back().right >= cell.left) {
        rects.back().right = std::max(rects.back().right, cell.right);
      } else {
        rects.push_back(cell);
      }
      here = next;
    }
    return rects;
  }
  // The caret index nearest to a point (clicks into an edit); points outside the text go to the nearest line end.
  virtual std::size_t IndexAtPoint(const std::wstring& text, const FontSpec& font, int wrap_width, std::uint32_t style,
                                   CPoint point) {
    std::size_t best = 0;
    long best_distance = -1;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const UiRect caret = CaretRect(text, font, wrap_width, style, i);
      const long dy = point.y < caret.top ? caret.top - point.y : (point.y >= caret.bottom ? point.y - caret.bottom + 1 : 0);
      const long distance = dy * 100000L + std::labs(static_cast<long>(point.x) - caret.left);
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    return best;
  }

  // The text laid out for keeping (see ITextLayout). Measurers without a layout of their own answer through the
  // calls above, each asked afresh.
  virtual std::unique_ptr<ITextLayout> LayOut(const std::wstring& text, const FontSpec& font, int wrap_width,
                                              std::uint32_t style);
};

// ITextLayout over a measurer's calls: the metrics are kept, the geometry is asked for when wanted.
class MeasuredTextLayout : public ITextLayout {
 public:
  MeasuredTextLayout(ITextMeasurer& measurer, std::wstring text, const FontSpec& font, int wrap_width,
                     std::uint32_t style)
      : measurer_(&measurer), text_(std::move(text)), font_(font), wrap_width_(wrap_width), style_(style),
        metrics_(measurer.MeasureText(text_, font, wrap_width, style)) {}
  const std::wstring& Text() const override { return text_; }
  const FontSpec& Font() const override { return font_; }
  int WrapWidth() const override { return wrap_width_; }
  std::uint32_t Style() const override { return style_; }
  TextMetrics Metrics() const override { return metrics_; }
  SubpixelPoint ExactSize() const override {
    return {metrics_.width * kSubpixelScale, metrics_.height * kSubpixelScale};
  }
  UiRect CaretRect(std::size_t index, SubpixelPoint origin) const override {
    return measurer_->CaretRect(text_, font_, wrap_width_, style_, index)
        .Offset(RoundToPixel(origin.x), RoundToPixel(origin.y));
  }
  std::vector<UiRect> SelectionRects(std::size_t from, std::size_t to, SubpixelPoint origin) const override {
    std::vector<UiRect> rects = measurer_->SelectionRects(text_, font_, wrap_width_, style_, from, to);
    for (UiRect& r : rects) r = r.Offset(RoundToPixel(origin.x), RoundToPixel(origin.y));
    return rects;
  }
  std::size_t IndexAtPoint(CPoint point, SubpixelPoint origin) const override {
    return measurer_->IndexAtPoint(text_, font_, wrap_width_, style_,
                                   {point.x - RoundToPixel(origin.x), point.y - RoundToPixel(origin.y)});
  }

 private:
  ITextMeasurer* measurer_;
  std::wstring text_;
  FontSpec font_;
  int wrap_width_;
  std::uint32_t style_;
  TextMetrics metrics_;
};

inline std::unique_ptr<ITextLayout> ITextMeasurer::LayOut(const std::wstring& text, const FontSpec& font,
                                                          int wrap_width, std::uint32_t style) {
  return std::make_unique<MeasuredTextLayout>(*this, text, font, wrap_width, style);
}

// Size and frames of a decoded picture (after the DPI variant is picked), in image pixels.
struct ImageInfo {
  int width = 0;
  int height = 0;
  int frame_count = 0;  // 1 for a still picture, more for an animated GIF
  int variant_scale = 100;  // percent the chosen file was drawn for (100 for the plain file)
  // How long each frame stays, in milliseconds (one entry per frame; 0 for a still picture).
  std::vector<int> frame_delays_ms;
};

class IRenderContext {
 public:
  virtual ~IRenderContext() = default;

  virtual void FillRect(const UiRect& rect, Color color) = 0;
  // round: the corner ellipse's full width and height (skins' "roundcorner"/"borderround"); {0,0} is square.
  virtual void FillRoundRect(const UiRect& rect, UiSize round, Color color) = 0;
  // A border of `width` pixels drawn inside rect.
  virtual void DrawRect(const UiRect& rect, int width, Color color) = 0;
  virtual void DrawRoundRect(const UiRect& rect, UiSize round, int width, Color color) = 0;
  virtual void DrawLine(CPoint from, CPoint to, int width, Color color) = 0;
  // An arc of a ring inscribed in rect: angles in degrees, 0 at 12 o'clock, positive clockwise.
  virtual void DrawArc(const UiRect& rect, double start_deg, double sweep_deg, int width, Color color) = 0;

  // A window's soft shadow: a grey band of the given width per side around content, darkest at the content's edge
  // (rounded by round) and fading to nothing at the band's outer edge. The content rect itself is not painted.
  virtual void DrawShadow(const UiRect& content, const UiMargin& band, UiSize round) = 0;

  // Paints an image descriptor over a control's rect. Returns false when nothing was painted (bad descriptor,
  // missing or undecodable file: traced once per path). frame selects a frame of an animated picture.
  virtual bool DrawImage(const UiRect& control_rect, const std::wstring& descriptor, int frame = 0) = 0;
  // Size and frame count of the descriptor's picture; false when it cannot be loaded.
  virtual bool GetImageInfo(const std::wstring& descriptor, ImageInfo* info) = 0;

  virtual void DrawText(const std::wstring& text, const UiRect& rect, const FontSpec& font, Color color,
                        std::uint32_t style) = 0;
  virtual ITextMeasurer& Measurer() = 0;
  // Draws a kept layout with its top-left at `origin`, as DrawText draws the same text from there.
  virtual void DrawTextLayout(const ITextLayout& layout, SubpixelPoint origin, Color color) {
    const TextMetrics metrics = layout.Metrics();
    const int x = RoundToPixel(origin.x);
    const int y = RoundToPixel(origin.y);
    const int width = layout.WrapWidth() > 0 ? layout.WrapWidth() : metrics.width + 1;
    DrawText(layout.Text(), {x, y, x + width, y + metrics.height}, layout.Font(), color,
             layout.Style() & ~static_cast<std::uint32_t>(kTextVCenter | kTextBottom | kTextEndEllipsis));
  }

  // Copies src of the bitmap onto dest: pixel for pixel when the sizes match, scaled otherwise.
  virtual void DrawBitmap(const Bitmap& bitmap, const UiRect& dest, const UiRect& src, std::uint8_t alpha) = 0;

  // Clips everything until the matching PopClip; clips nest (intersect). round as in FillRoundRect.
  virtual void PushClip(const UiRect& rect, UiSize round = {}) = 0;
  virtual void PopClip() = 0;
  // Everything painted until the matching PopAlpha is composited at alpha/255 as one layer; alphas nest (multiply).
  virtual void PushAlpha(std::uint8_t alpha) = 0;
  virtual void PopAlpha() = 0;

  // Characters drawn so far for which no installed font had a glyph (shown as boxes).
  virtual int MissingGlyphCount() const = 0;
};

}  // namespace ui
