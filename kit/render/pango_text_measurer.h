#pragma once
// Text measured with the same Pango layout rules DrawText uses, without a surface: what layout asks for auto
// sizes and line counts. It also tells which characters no installed font can show.

#include <memory>
#include <string>
#include <vector>

#include "kit/render/render_context.h"

namespace kit {

class PangoTextMeasurer : public ui::ITextMeasurer {
 public:
  PangoTextMeasurer();
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

  ui::TextMetrics MeasureText(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                              std::uint32_t style) override;
  ui::UiRect CaretRect(const std::wstring& text, const ui::FontSpec& font, int wrap_width, std::uint32_t style,
                       std::size_t index) override;
  std::vector<ui::UiRect> SelectionRects(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                         std::uint32_t style, std::size_t from, std::size_t to) override;
  std::size_t IndexAtPoint(const std::wstring& text, const ui::FontSpec& font, int wrap_width, std::uint32_t style,
                           ui::CPoint point) override;
  // A Pango layout kept by the caller; the render context draws it without laying it out again.
  std::unique_ptr<ui::ITextLayout> LayOut(const std::wstring& text, const ui::FontSpec& font, int wrap_width,
                                          std::uint32_t style) override;
  // Characters of text that would be drawn as "unknown glyph" boxes in font.
  int CountMissingGlyphs(const std::wstring& text, const ui::FontSpec& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
