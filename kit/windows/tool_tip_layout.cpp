/*
 * Sizes and places tooltip pop-ups. Design-unit constants are scaled by the DPI manager, Measure
 * wraps the text at the scaled maximum width inside padding, and Place fits that size into a work
 * area near the pointer.
 */
#include "kit/windows/tool_tip_layout.h"

#include <algorithm>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"

namespace kit {
namespace {

constexpr int kPadding = 6;          // design units around the text
constexpr int kMaxTextWidth = 320;   // design units before the text wraps
constexpr int kBelowPointer = 20;    // design units: clear of the arrow cursor's tip
constexpr int kAbovePointer = 4;

}  // namespace

int ToolTipLayout::Padding() { return ui::DpiManager::ScaleInt(kPadding); }
int ToolTipLayout::MaxTextWidth() { return ui::DpiManager::ScaleInt(kMaxTextWidth); }
ui::FontSpec ToolTipLayout::Font() { return ui::GlobalManager::GetFont(L""); }

ui::UiSize ToolTipLayout::Measure(const std::wstring& text, ui::ITextMeasurer& measurer) {
  ui::TextMetrics metrics = measurer.MeasureText(text, Font(), MaxTextWidth(), ui::kTextWordWrap);
  int pad = Padding();
  // The width is capped at the maximum even if the measurer reports wider text.
  return {std::min(metrics.width, MaxTextWidth()) + 2 * pad, metrics.height + 2 * pad};
}

ui::UiRect ToolTipLayout::Place(ui::UiSize size, ui::CPoint pointer, const ui::UiRect& work_area) {
  int w = std::min(size.cx, work_area.Width());
  int h = std::min(size.cy, work_area.Height());
  // At 100 %, with work {0,0,1000,600}, size 100x30 and pointer (950,100): x clamps to 900 and y
  // is 120, giving {900,120,1000,150}. With the pointer at y 590, 610+30 passes the bottom, so y
  // becomes 590-4-30=556.
  int x = std::clamp(pointer.x, work_area.left, work_area.right - w);
  int y = pointer.y + ui::DpiManager::ScaleInt(kBelowPointer);
  if (y + h > work_area.bottom) y = pointer.y - ui::DpiManager::ScaleInt(kAbovePointer) - h;
  y = std::clamp(y, work_area.top, work_area.bottom - h);
  return {x, y, x + w, y + h};
}

}  // namespace kit
