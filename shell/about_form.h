#pragma once
// AboutForm: the About window the main menu opens. It shows the product name and the version text of the client
// settings, and links into the portal: the home page, the user licence and the privacy policy.

#include <string>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
class Label;
}

class AboutForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"About";

  // The address each link button opens; empty for any other control name.
  static std::wstring LinkOf(const std::wstring& control_name);

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"about.xml"; }
  void InitWindow() override;

 private:
  // Opens the link of the clicked button; always lets the kit go on (it closes the window for closebtn).
  bool OnClick(const ui::EventArgs& event);

  ui::Label* version_ = nullptr;
  ui::Label* soft_name_ = nullptr;
};
