#pragma once
// Inside the render layer only: a text kept laid out by Pango (ui::ITextLayout). The render context draws it as it
// is, without shaping it again, and counts the characters it shows as "unknown glyph" boxes from what was found when
// it was laid out.

#include <string>
#include <vector>

#include "kit/render/render_context.h"
#include "kit/render/text_layout.h"

namespace kit {

class PangoTextLayout : public ui::ITextLayout {
 public:
  PangoTextLayout(PangoContext* context, std::wstring text, const ui::FontSpec& font, int wrap_width,
                  std::uint32_t style);

  const std::wstring& Text() const override { return text_; }
  const ui::FontSpec& Font() const override { return font_; }
  int WrapWidth() const override { return wrap_width_; }
  std::uint32_t Style() const override { return style_; }
  ui::TextMetrics Metrics() const override { return metrics_; }
  ui::SubpixelPoint ExactSize() const override { return exact_size_; }
  ui::UiRect CaretRect(std::size_t index, ui::SubpixelPoint origin) const override;
  std::vector<ui::UiRect> SelectionRects(std::size_t from, std::size_t to, ui::SubpixelPoint origin) const override;
  std::size_t IndexAtPoint(ui::CPoint point, ui::SubpixelPoint origin) const override;

  PangoLayout* Layout() const { return layout_.get(); }
  int UnknownGlyphs() const { return unknown_glyphs_; }

 private:
  // Pango indexes UTF-8 bytes of the laid-out text; the kit counts its characters.
  int ByteIndex(std::size_t index) const;
  std::size_t CharIndex(int byte_index) const;

  std::wstring text_;
  ui::FontSpec font_;
  int wrap_width_;
  std::uint32_t style_;
  UniquePangoLayout layout_;
  std::vector<int> byte_offsets_;  // where each character's bytes start, and the end
  ui::TextMetrics metrics_;
  ui::SubpixelPoint exact_size_;
  int unknown_glyphs_ = 0;
};

}  // namespace kit
