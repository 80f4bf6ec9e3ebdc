/*
 * Paints a progress value as a ring. The ring is a square as large as the shorter side of the
 * control, centred in its rect. A full circle in the track colour is drawn first, then an arc in
 * the progress colour whose sweep and sign come from GetSweepDegrees. Attributes set the stroke
 * width, direction and both colours.
 */
#include "kit/ui/circle_progress.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"

namespace ui {

void CircleProgress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // A colour that does not parse is reported and resets the field to a default Color instead of
  // keeping the old value.
  auto colour = [&](Color& field) {
    auto v = GlobalManager::ParseColor(value);
    if (!v) TraceBadValue(name, value);
    field = v.value_or(Color{});
  };
  if (name == L"circular") {
    // Always a ring; the attribute only says so.
    if (!attr::ParseBool(value)) TraceBadValue(name, value);
  } else if (name == L"circlewidth") {
    auto v = attr::ParseInt(value);
    // Negative widths are rejected and the old width stays. Accepted widths are scaled by DPI when
    // set.
    if (v && *v >= 0) circle_width_ = DpiManager::ScaleInt(*v);
    else TraceBadValue(name, value);
  } else if (name == L"clockwise") {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    // A value that does not parse is reported and turns the ring counter-clockwise.
    clockwise_ = v.value_or(false);
  } else if (name == L"bgcolor") {
    colour(track_color_);
  } else if (name == L"fgcolor") {
    colour(progress_color_);
  } else {
    Progress::SetAttribute(name, value);
  }
}

void CircleProgress::PaintStatusImage(IRenderContext* context) {
  UiRect pos = GetPos();
  int side = std::min(pos.Width(), pos.Height());
  // For a 100 x 60 rect, side is 60 and the ring starts 20 in from the left, flush with the top.
  UiRect ring{pos.left + (pos.Width() - side) / 2, pos.top + (pos.Height() - side) / 2, 0, 0};
  ring.right = ring.left + side;
  ring.bottom = ring.top + side;
  if (!track_color_.IsTransparent()) context->DrawArc(ring, 0, 360, circle_width_, track_color_);
  // A zero fraction draws no arc at all, not a dot of stroke width.
  if (!progress_color_.IsTransparent() && GetFraction() > 0) {
    context->DrawArc(ring, 0, GetSweepDegrees(), circle_width_, progress_color_);
  }
}

}  // namespace ui
