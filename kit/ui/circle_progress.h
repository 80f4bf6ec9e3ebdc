#pragma once

#include "kit/ui/progress.h"

namespace ui {

// ui::CircleProgress: a progress value drawn as a ring from 12 o'clock (clockwise unless told otherwise) over a
// track ring.
class CircleProgress : public Progress {
 public:
  std::wstring GetType() const override { return L"CircleProgress"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetCircleWidth() const { return circle_width_; }
  bool IsClockwise() const { return clockwise_; }
  // Degrees of the filled arc: positive clockwise from 12 o'clock.
  double GetSweepDegrees() const { return (clockwise_ ? 360.0 : -360.0) * GetFraction(); }

 protected:
  void PaintStatusImage(IRenderContext* context) override;

 private:
  int circle_width_ = 1;
  bool clockwise_ = true;
  Color track_color_;
};

}  // namespace ui
