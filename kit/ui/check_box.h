#pragma once
// ui::CheckBox: an option without a group; a user click toggles it (select when ticked, unselect when unticked)
// and then raises the click.

#include "kit/ui/option.h"

namespace ui {

class CheckBox : public Option {
 public:
  std::wstring GetType() const override { return L"CheckBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Activate() override;
};

}  // namespace ui
