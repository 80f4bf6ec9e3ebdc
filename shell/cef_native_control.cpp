/*
 * Makes the browser when the host first asks for the widget.
 */
#include "shell/cef_native_control.h"

namespace nim_comp {

kit::NativeWidget CefNativeControl::CreateNativeWidget() {
  if (!CreateBrowser(initial_url_)) return nullptr;
  return NativeWidget();
}

}  // namespace nim_comp
