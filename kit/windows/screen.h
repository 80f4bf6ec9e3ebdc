#pragma once
// The screen as the kit's windows see it: monitor work areas and the foreground window. The GTK host fills the
// monitor list from GDK; without a display (and in tests) one 1920x1040 work area at the origin stands in.

#include <vector>

#include "kit/render/ui_types.h"
#include "kit/win_defs.h"

namespace ui {

// Work area of the monitor holding `point`; the first monitor when none does and `default_to_primary`, else empty.
UiRect GetMonitorWorkArea(CPoint point, bool default_to_primary = true);
// Work area of the monitor a rect overlaps most (a window half off the screen still belongs somewhere); the
// first monitor when it overlaps none.
UiRect GetMonitorWorkArea(const UiRect& rect);
// Replaces the monitor list (work areas, primary first); an empty list restores the stand-in.
void SetMonitorWorkAreas(std::vector<UiRect> work_areas);

HWND GetForegroundWindow();
// Presents a kit window and makes it the foreground; false for a handle that is no live kit window.
bool SetForegroundWindow(HWND hwnd);

}  // namespace ui
