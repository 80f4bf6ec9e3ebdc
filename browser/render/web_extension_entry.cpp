// The symbol WebKit looks for in every library of the extension folder, in each web process it starts.
#include <webkit2/webkit-web-extension.h>

#include "browser/render/render_process.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  cefrt::StartRenderProcess(extension, const_cast<GVariant*>(user_data));
}
