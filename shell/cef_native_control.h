#pragma once
// The browser control as a child of a kit window: the window's host asks for the native widget once when the
// window is made and places and shows it with the control; the control's browser is made then, showing the URL
// set before (empty: nothing loaded).

#include <string>
#include <vector>

#include "kit/ui/native_child_control.h"
#include "shell/cef_control_base.h"

namespace nim_comp {

class CefNativeControl : public ui::NativeChildControl, public CefControlBase {
 public:
  explicit CefNativeControl(std::vector<std::string> portal_hosts) : CefControlBase(std::move(portal_hosts)) {}

  std::wstring GetType() const override { return L"CefNativeControl"; }
  void SetInitialUrl(std::string url) { initial_url_ = std::move(url); }
  kit::NativeWidget CreateNativeWidget() override;

 private:
  std::string initial_url_;
};

}  // namespace nim_comp
