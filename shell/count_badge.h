#pragma once
// The red count badges of the main window (updates available, running downloads, leftovers): hidden below 1;
// otherwise the number on the small dot, 16 wide, up to 9, and on the big dot, 30 wide, from 10 (design widths,
// scaled by the kit).

namespace ui {
class Control;
}

// `set_width` false keeps the label's width (the second update badge keeps the skin's).
void ShowCountBadge(ui::Control* label, int count, bool set_width = true);
