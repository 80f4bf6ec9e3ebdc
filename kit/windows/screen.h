#pragma once
// The screen as the kit's windows see it: monitor work areas, the pointer and the foreground window. While the GTK
// host is in use (from MakeGtkHostFactory on) the monitors and the pointer are the display's; without a display
// one 1920x1040 work area at the origin stands in and the pointer is where the last pointer input a kit window
// received was.

#include <functional>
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

// The pointer's position on the screen (physical pixels), wherever it is.
CPoint GetCursorPos();
// Windows note each pointer input they are given (screen point); GetCursorPos answers with the last one unless a
// display tells where its pointer is.
void NoteCursorPos(CPoint screen_point);
// The display's pointer; null goes back to the noted position.
void SetCursorPosSource(std::function<CPoint()> source);

HWND GetForegroundWindow();
// Presents a kit window and makes it the foreground; false for a handle that is no live kit window.
bool SetForegroundWindow(HWND hwnd);

}  // namespace ui
