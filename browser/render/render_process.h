#pragma once
// The runtime inside one WebKit web process: it turns WebKit's page, script-world and message signals into the
// application's render-process events and runs the registered extensions in every new script context.

#include <webkit2/webkit-web-extension.h>

namespace cefrt {

// Called once by the web-extension entry with the data the program handed to every render process.
void StartRenderProcess(WebKitWebExtension* extension, GVariant* user_data);

}  // namespace cefrt
