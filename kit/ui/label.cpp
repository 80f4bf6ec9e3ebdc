#include "kit/ui/label.h"

#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/window.h"

namespace ui {

Label::Label() : Label(kTextLeft | kTextVCenter) {}

Label::Label(std::uint32_t default_align) : text_(default_align) {
  SetWidth(Length::Auto());
  SetHeight(Length::Auto());
}

void Label::SetAttribute(const std::wstring& name, const std::wstring& value) {
  bool bad_value = false;
  if (text_.Apply(name, value, &bad_value)) {
    if (bad_value) TraceBadValue(name, value);
    NeedArrange();
    return;
  }
  Control::SetAttribute(name, value);
}

void Label::SetText(std::wstring text) {
  if (text == text_.GetText()) return;
  // Nothing to lay out in place when no window shows the label or the whole window is due to be laid out anyway;
  // a hidden label takes no room.
  Window* window = GetWindow();
  if (!window || window->NeedsWholeArrange() || !IsVisible()) {
    text_.SetText(std::move(text));
    Invalidate();
    return;
  }
  // One line measures the same in any room, so its estimates before and after say on which axes it changed; wrapped
  // text may change on either.
  const bool one_line = (text_.GetStyle() & kTextSingleLine) != 0;
  const UiSize before = one_line ? EstimateSize({}) : UiSize{};
  text_.SetText(std::move(text));
  const UiSize after = one_line ? EstimateSize({}) : UiSize{};
  Invalidate();
  EstimateChanged(one_line ? Axes{before.cx != after.cx, before.cy != after.cy} : Axes{true, true});
}

void Label::SetTextPadding(const UiMargin& padding, bool need_dpi_scale) {
  auto scale = [&](int v) { return need_dpi_scale ? DpiManager::ScaleInt(v) : v; };
  text_.SetPadding({scale(padding.left), scale(padding.top), scale(padding.right), scale(padding.bottom)});
  NeedArrange();
}

void Label::SetTextColor(const std::wstring& colour) {
  bool bad_value = false;
  text_.Apply(L"normaltextcolor", colour, &bad_value);
  if (bad_value) TraceBadValue(L"normaltextcolor", colour);
  Invalidate();
}

UiSize Label::EstimateSize(UiSize available) {
  if (text_.GetText().empty()) return Control::EstimateSize(available);
  return text_.Measure(available);
}

Color Label::CurrentTextColor() const {
  if (!IsEnabled()) {
    if (auto c = text_.GetColor(L"disabled")) return *c;
    return GlobalManager::GetDisabledTextColor();
  }
  if (auto c = text_.GetColor(L"normal")) return *c;
  return GlobalManager::GetDefaultTextColor();
}

void Label::PaintText(IRenderContext* context) { text_.Paint(context, GetPos(), CurrentTextColor()); }

}  // namespace ui
