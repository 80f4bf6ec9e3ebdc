#pragma once
// nim_comp::MenuElement: one row of a pop-up menu. A click runs the row's handlers and then closes the menu it
// sits in, the way a user expects a chosen command to dismiss the menu.

#include "kit/ui/list_container_element.h"

namespace nim_comp {

class MenuElement : public ui::ListContainerElement {
 public:
  std::wstring GetType() const override { return L"MenuElement"; }
  void Activate() override;
};

}  // namespace nim_comp
