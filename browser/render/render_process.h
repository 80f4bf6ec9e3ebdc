#pragma once
// The runtime inside one WebKit web process: it turns WebKit's page, script-world and message signals into the
// application's render-process events and runs the registered extensions in every new script context.

#include <webkit2/webkit-web-extension.h>

#include <cstdint>

namespace cefrt {

// Called once by the web-extension entry with the data the program handed to every render process.
void StartRenderProcess(WebKitWebExtension* extension, GVariant* user_data);

// This process's own random number, never 0: what the program sends to one of its documents carries it.
uint64_t ProcessToken();

}  // namespace cefrt
