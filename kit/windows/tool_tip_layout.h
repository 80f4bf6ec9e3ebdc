#pragma once
// Where a tooltip pop-up goes and how big it is: its text in the kit's default font, wrapped at a readable width,
// inside a small padding; placed below and to the right of the pointer, moved left where the work area ends and
// above the pointer where there is no room below, never outside the work area.

#include <string>

#include "kit/render/render_context.h"

namespace kit {

class ToolTipLayout {
 public:
  // Physical pixels at the current DPI scale.
  static int Padding();
  static int MaxTextWidth();
  static ui::FontSpec Font();
  static ui::UiSize Measure(const std::wstring& text, ui::ITextMeasurer& measurer);
  static ui::UiRect Place(ui::UiSize size, ui::CPoint pointer, const ui::UiRect& work_area);
};

}  // namespace kit
