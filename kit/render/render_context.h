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
#include <string>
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
};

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
