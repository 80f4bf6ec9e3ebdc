#pragma once
// ui::Progress: a bar filled in proportion to its value between min and max (left to right, or bottom to top when
// not horizontal). Values outside the range are held at its ends.

#include "kit/ui/control.h"

namespace ui {

class Progress : public Control {
 public:
  std::wstring GetType() const override { return L"Progress"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  double GetValue() const { return value_; }
  void SetValue(double value);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetRange(int min, int max);
  bool IsHorizontal() const { return horizontal_; }
  // Share of the range the value reaches, 0..1.
  double GetFraction() const;
  // The part of the control's rect that is filled.
  UiRect GetFilledRect() const;

 protected:
  void PaintStatusImage(IRenderContext* context) override;
  Color progress_color_;

 private:
  std::wstring progress_image_;
  double value_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool horizontal_ = true;
};

}  // namespace ui
