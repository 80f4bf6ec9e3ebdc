/*
 * A bar whose value is kept clamped within [min, max]. The value's share of that range sizes the
 * filled rect. Painting clips to the filled rect, then fills it with the progress colour and draws
 * the image over the whole rect, so only the filled part of the image shows. Attributes apply in
 * skin order: a value set before its max is clamped to the range as it stood then.
 */
#include "kit/ui/progress.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"

namespace ui {

void Progress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // A value that is not an integer is traced, and the setting is left as it was.
  auto number = [&](auto&& set) {
    if (auto v = attr::ParseInt(value)) set(*v);
    else TraceBadValue(name, value);
  };
  if (name == L"horizontal") {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    horizontal_ = v.value_or(false);
  } else if (name == L"min") {
    // SetRange raises max to min, so min="50" against max 20 gives the range 50..50.
    number([this](int v) { SetRange(v, max_); });
  } else if (name == L"max") {
    number([this](int v) { SetRange(min_, v); });
  } else if (name == L"value") {
    number([this](int v) { SetValue(v); });
  } else if (name == L"progresscolor") {
    auto colour = GlobalManager::ParseColor(value);
    if (!colour) TraceBadValue(name, value);
    progress_color_ = colour.value_or(Color{});
  } else if (name == L"progressimage") {
    progress_image_ = value;
  } else {
    Control::SetAttribute(name, value);
  }
}

void Progress::SetValue(double value) {
  // NaN fails every comparison, so it would never be clamped.
  if (std::isnan(value)) return;
  double clamped = std::clamp(value, static_cast<double>(min_), static_cast<double>(max_));
  // No value-change event fires when the clamped value is unchanged, for example 150 then 120 on
  // the range 0..100.
  if (clamped == value_) return;
  value_ = clamped;
  Invalidate();
  FireEvent(kEventValueChange);
}

void Progress::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  // The value is clamped again, but no value-change event is raised.
  value_ = std::clamp(value_, static_cast<double>(min_), static_cast<double>(max_));
  Invalidate();
}

double Progress::GetFraction() const {
  // An empty range counts as 0 filled and avoids dividing by zero.
  if (max_ == min_) return 0;
  return (value_ - min_) / static_cast<double>(max_ - min_);
}

UiRect Progress::GetFilledRect() const {
  UiRect pos = GetPos();
  if (horizontal_) {
    // The fill length is rounded. A 100 px bar at 42 on 0..100 ends 42 px past its left edge. A
    // vertical bar grows upward from its bottom.
    pos.right = pos.left + static_cast<int>(std::lround(pos.Width() * GetFraction()));
  } else {
    pos.top = pos.bottom - static_cast<int>(std::lround(pos.Height() * GetFraction()));
  }
  return pos;
}

void Progress::PaintStatusImage(IRenderContext* context) {
  UiRect filled = GetFilledRect();
  if (filled.IsEmpty()) return;
  context->PushClip(filled);
  if (!progress_color_.IsTransparent()) context->FillRect(filled, progress_color_);
  // The image is laid over the whole rect, and the clip reveals only its filled part.
  if (!progress_image_.empty()) context->DrawImage(GetPos(), progress_image_);
  context->PopClip();
}

}  // namespace ui
