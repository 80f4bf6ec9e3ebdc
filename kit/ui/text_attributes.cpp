/*
 * Holds a control's text, font id, alignment, padding and per-state colours as read from skin
 * attributes, and measures and paints the text from them. Measure goes through MeasureKept, which
 * keeps one result and reuses it while the font, wrap width, style and measurer generation all
 * match. Changing the text drops that result.
 */
#include "kit/ui/text_attributes.h"

#include <algorithm>
#include <array>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/box.h"
#include "kit/ui/global_manager.h"

namespace ui {
namespace {

// Colour attributes by the state they colour.
constexpr std::array<std::pair<const wchar_t*, const wchar_t*>, 8> kColorAttributes{{
    {L"normaltextcolor", L"normal"},
    {L"textcolor", L"normal"},
    {L"hottextcolor", L"hot"},
    {L"pushedtextcolor", L"pushed"},
    {L"disabledtextcolor", L"disabled"},
    {L"selectednormaltextcolor", L"selected"},
    {L"selectedtextcolor", L"selected"},
    {L"selectedhottextcolor", L"selectedhot"},
}};

}  // namespace

// Returns whether the name is a text attribute at all; bad_value says whether a known attribute
// had an unreadable value.
bool TextAttributes::Apply(const std::wstring& name, const std::wstring& value, bool* bad_value) {
  *bad_value = false;
  if (name == L"text") {
    text_ = value;
    kept_metrics_.reset();
  } else if (name == L"font") {
    font_id_ = value;
  } else if (name == L"align") {
    if (auto v = attr::ParseTextAlign(value)) align_ = *v;
    else *bad_value = true;
  } else if (name == L"textpadding") {
    if (auto v = attr::ParseRectList(value)) padding_ = *v;
    else *bad_value = true;
  } else if (name == L"singleline") {
    auto v = attr::ParseBool(value);
    *bad_value = !v;
    single_line_ = v.value_or(false);
  } else if (name == L"endellipsis") {
    auto v = attr::ParseBool(value);
    *bad_value = !v;
    end_ellipsis_ = v.value_or(false);
  } else {
    for (const auto& [attribute, state] : kColorAttributes) {
      if (name != attribute) continue;
      auto colour = GlobalManager::ParseColor(value);
      // Two names share some states (textcolor and normaltextcolor both set normal), so the later
      // attribute wins; an unreadable colour stores a transparent one.
      colors_[state] = colour.value_or(Color{});
      *bad_value = !colour;
      return true;
    }
    return false;
  }
  return true;
}

std::optional<Color> TextAttributes::GetColor(const std::wstring& state) const {
  auto it = colors_.find(state);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

FontSpec TextAttributes::GetFont() const { return GlobalManager::GetFont(font_id_); }

std::uint32_t TextAttributes::GetStyle() const {
  std::uint32_t style = align_;
  // Single-line and word wrap exclude each other; the alignment bits pass through unchanged.
  style |= single_line_ ? kTextSingleLine : kTextWordWrap;
  if (end_ellipsis_) style |= kTextEndEllipsis;
  return style;
}

UiSize TextAttributes::Measure(UiSize available) const {
  // Empty text measures 0x0, padding included.
  if (text_.empty()) return {};
  int horizontal_inset = padding_.left + padding_.right;
  // Single-line text measures unwrapped, with width 0. Otherwise the padding comes off the width,
  // floored at 1: for an available width of 100 and padding 4 plus 6, wrap is 90, and an 80-wide
  // result reports 90.
  int wrap_width = single_line_ ? 0 : std::max(1, available.cx - horizontal_inset);
  const TextMetrics& metrics = MeasureKept(wrap_width);
  // Sums in long long and then clamps, so large padding cannot overflow int.
  return {ClampCoordinate(static_cast<long long>(metrics.width) + horizontal_inset),
          ClampCoordinate(static_cast<long long>(metrics.height) + padding_.top + padding_.bottom)};
}

const TextMetrics& TextAttributes::MeasureKept(int wrap_width) const {
  const FontSpec font = GetFont();
  const std::uint32_t style = GetStyle();
  const std::uint64_t generation = GlobalManager::TextMeasurerGeneration();
  const KeptMetrics* kept = kept_metrics_ ? &*kept_metrics_ : nullptr;
  // The generation check remeasures when the measurer changes, even with the same font, style and
  // text.
  if (kept == nullptr || !(kept->font == font) || kept->wrap_width != wrap_width ||
      kept->style != style || kept->measurer_generation != generation) {
    kept_metrics_ = KeptMetrics{font, wrap_width, style, generation,
                                GlobalManager::GetTextMeasurer().MeasureText(text_, font, wrap_width, style)};
  }
  return kept_metrics_->metrics;
}

void TextAttributes::Paint(IRenderContext* context, const UiRect& rect, Color color) const {
  // Nothing is drawn for empty text, a transparent colour, or padding that leaves no room.
  if (text_.empty() || color.IsTransparent()) return;
  UiRect inner{rect.left + padding_.left, rect.top + padding_.top, rect.right - padding_.right,
               rect.bottom - padding_.bottom};
  if (inner.IsEmpty()) return;
  context->DrawText(text_, inner, GetFont(), color, GetStyle());
}

}  // namespace ui
