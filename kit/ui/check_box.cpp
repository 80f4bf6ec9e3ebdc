#include "kit/ui/check_box.h"

namespace ui {

void CheckBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // A group would make ticking one box untick another.
  if (name == L"group") return;
  Option::SetAttribute(name, value);
}

void CheckBox::Activate() {
  if (!IsEnabled()) return;
  auto alive = GetWeakFlag();
  Selected(!IsSelected(), true);
  if (!alive.expired()) FireEvent(kEventClick);
}

}  // namespace ui
