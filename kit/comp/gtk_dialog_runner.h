#pragma once
// Private to the dialogs: runs a GTK dialog transient for a kit window inside the thread's nested loop. GTK stays
// behind this header's users; no public kit header includes it.

#include <gtk/gtk.h>

#include "kit/win_defs.h"

namespace kit::detail {

// True when GTK has a display to show dialogs on.
bool HasDisplay();
// Shows `dialog` (whose reference the caller gives up) transient for `owner`, serves the thread's loop until it is
// answered, destroys it and returns the GTK response id. `on_response` runs before destruction, to read choices.
int RunDialog(GtkWidget* dialog, HWND owner, void (*on_response)(GtkWidget* dialog, int response, void* data) = nullptr,
              void* data = nullptr);

}  // namespace kit::detail
