#pragma once
// The GTK 3 host: one undecorated toplevel per kit window, a drawing area the kit paints into, input and input
// methods mapped to the kit's messages. GTK must have been initialised (gtk_init_check) on the UI thread.

#include <memory>

#include "kit/windows/window_host.h"

namespace kit {

// From the factory's making until its end, the kit's screen is the display's: the monitors' work areas (windows
// centre and clamp on them) and the pointer (ui::GetCursorPos).
std::shared_ptr<WindowHostFactory> MakeGtkHostFactory();

// Takes the monitors' work areas and the kit's scale from the display (KIT_SCALE_PERCENT overrides the scale).
// Called once at start-up, before any window is created: live windows are not re-scaled. The scale is left to
// this call because tests choose theirs before they make the factory.
void ConfigureScreenFromDisplay();

}  // namespace kit
