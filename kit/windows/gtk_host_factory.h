#pragma once
// The GTK 3 host: one undecorated toplevel per kit window, a drawing area the kit paints into, input and input
// methods mapped to the kit's messages. GTK must have been initialised (gtk_init_check) on the UI thread.

#include <memory>

#include "kit/windows/window_host.h"

namespace kit {

std::shared_ptr<WindowHostFactory> MakeGtkHostFactory();

// Takes the monitors' work areas and the kit's scale from the display (KIT_SCALE_PERCENT overrides the scale).
// Called once at start-up, before any window is created: live windows are not re-scaled.
void ConfigureScreenFromDisplay();

}  // namespace kit
