#pragma once
// nim_comp::CMenuWnd: a pop-up menu built from a skin of the "menu" folder. Shown with its content's top-left at a
// screen point, pushed left and up so it stays inside that point's work area. It closes after a row's click, on
// Escape, when it loses focus and on a press outside it (which goes no further: the menu holds the pointer while it
// is open). The kit owns it once Init has run.

#include <string>

#include "kit/windows/window_impl_base.h"

namespace nim_comp {

class CMenuWnd : public ui::WindowImplBase {
 public:
  explicit CMenuWnd(HWND owner) : owner_(owner) {}

  // Builds `skin_file`, places it at `point` (screen, physical) and shows it with focus. False when the window
  // could not be created; the menu has then deleted itself, so the caller must not touch it.
  bool Init(const std::wstring& skin_file, ui::CPoint point);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return L"NIM_DUILIB_MENU_WINDOW"; }
  std::wstring GetSkinFolder() override { return L"menu"; }
  std::wstring GetSkinFile() override { return skin_file_; }
  ui::Control* CreateControl(const std::wstring& type) override;

 private:
  void PlaceAt(ui::CPoint point);
  bool IsPressOutside(UINT message, LPARAM lParam) const;

  HWND owner_;
  std::wstring skin_file_;
};

}  // namespace nim_comp
