#pragma once
// ui::ButtonBox: an overlay box that behaves like a button: it raises a click when released over, and a press on
// it never drags the window from the caption strip.

#include "kit/ui/box.h"

namespace ui {

class ButtonBox : public Box {
 public:
  std::wstring GetType() const override { return L"ButtonBox"; }
  void Activate() override {
    if (IsEnabled()) FireEvent(kEventClick);
  }
  bool IsInteractive() const override { return true; }
};

}  // namespace ui
