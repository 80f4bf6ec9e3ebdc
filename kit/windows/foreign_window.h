#pragma once
// Another program's top-level window on the test's X server (a Windows program's under Wine, say), found by its
// title and driven with the real pointer through XTEST, as a user clicks through a program the test did not make.
// Tests only (library kit_windows_real_testing; LABELS gui). The display is the one the environment
// names; this keeps its own connection to it.

#include <optional>
#include <string>
#include <string_view>

#include "kit/render/ui_types.h"

namespace kit::test {

struct ForeignWindow {
  unsigned long id = 0;
  std::string title;       // UTF-8, as the window names itself
  ui::UiRect screen_rect;  // where X shows it
};

// The first mapped top-level window whose title begins with `title_prefix`; nullopt when there is none (or no
// display).
std::optional<ForeignWindow> FindForeignWindow(std::string_view title_prefix);

// A click of the first button at a screen point of the window, through XTEST, with the window raised first as a
// window manager raises the window a user clicks; returns once the server has handled it.
void ClickForeignWindow(const ForeignWindow& window, ui::CPoint screen_point);

}  // namespace kit::test
