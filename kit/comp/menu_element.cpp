#include "kit/comp/menu_element.h"

#include "kit/ui/window.h"

namespace nim_comp {

void MenuElement::Activate() {
  if (!IsEnabled() || !IsVisible()) return;
  ui::Window* window = GetWindow();
  ui::ListContainerElement::Activate();
  // The handler may already have closed the menu; Close only posts, so a second request is harmless.
  if (window) window->Close();
}

}  // namespace nim_comp
