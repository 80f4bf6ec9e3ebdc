#pragma once
// Script extensions of a render process. An extension's code runs in every new context before the page's scripts.
// A line of the form `native function NAME();` binds NAME to the handler; such names are visible to the extension's
// code only. The code runs as the body of a function, and its top-level `var` declarations are published on the
// global object afterwards.

#include "browser/cef_list_value.h"
#include "browser/render/cef_v8_handler.h"

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler);

// The strings the program handed to every render process at start-up (empty list outside a render process).
CefRefPtr<CefListValue> CefGetRenderExtraInfo();
