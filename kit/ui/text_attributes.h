#pragma once
// The text part shared by labels, buttons, options and list rows: the text, its font (a global.xml id), colours
// per state, alignment, inset, and how it is measured for auto sizes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kit/render/render_context.h"

namespace ui {

class TextAttributes {
 public:
  explicit TextAttributes(std::uint32_t default_align) : align_(default_align) {}

  // Takes the text attributes (text, font, align, textpadding, singleline, endellipsis and the *textcolor names).
  // Returns false for a name it does not know, so the owner can go on with its own; `bad_value` is set when the name
  // is known but the value cannot be read.
  bool Apply(const std::wstring& name, const std::wstring& value, bool* bad_value);

  const std::wstring& GetText() const { return text_; }
  void SetText(std::wstring text) {
    text_ = std::move(text);
    kept_metrics_.reset();
  }
  const UiMargin& GetPadding() const { return padding_; }
  void SetPadding(const UiMargin& padding) { padding_ = padding; }
  std::optional<Color> GetColor(const std::wstring& state) const;
  void SetColor(const std::wstring& state, Color color) { colors_[state] = color; }
  FontSpec GetFont() const;
  const std::wstring& GetFontId() const { return font_id_; }
  std::uint32_t GetStyle() const;

  // Extent of the text plus the inset; {0, 0} for an empty text. Multi-line text wraps at the available width.
  UiSize Measure(UiSize available) const;
  void Paint(IRenderContext* context, const UiRect& rect, Color color) const;

 private:
  std::wstring text_;
  std::wstring font_id_;
  std::uint32_t align_;
  UiMargin padding_;
  bool single_line_ = true;
  bool end_ellipsis_ = false;
  std::map<std::wstring, Color> colors_;

  // The last measurement of the text and how it was made (dropped when the text changes): a layout pass measures
  // every row of a long list again, and shaping the same text again each time made a list of thousands of rows
  // stall the window on every repaint.
  struct KeptMetrics {
    FontSpec font;
    int wrap_width = 0;
    std::uint32_t style = 0;
    std::uint64_t measurer_generation = 0;
    TextMetrics metrics;
  };
  mutable std::optional<KeptMetrics> kept_metrics_;
  const TextMetrics& MeasureKept(int wrap_width) const;
};

}  // namespace ui
