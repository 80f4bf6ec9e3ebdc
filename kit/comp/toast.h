#pragma once
// nim_comp::Toast: a short notice from the "toast" skin, centred over its owner, that closes by itself after a
// duration on the kit clock or when its close button is clicked.

#include <string>

#include "kit/windows/window_impl_base.h"

namespace nim_comp {

class Toast : public ui::WindowImplBase {
 public:
  // Shows `text` (may hold line breaks) for `duration_ms`; a duration of 0 or less keeps it until closed. A text
  // longer than the toast can show is cut, ending in "…" where it was cut or where the toast's room ends. Returns
  // the toast's handle (null when it could not be created); the kit owns the toast.
  static HWND ShowToast(const std::wstring& text, int duration_ms, HWND owner);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return L"Toast"; }
  std::wstring GetSkinFolder() override { return L"toast"; }
  std::wstring GetSkinFile() override { return L"toast.xml"; }
  void InitWindow() override;

 private:
  Toast(std::wstring text, int duration_ms) : text_(std::move(text)), duration_ms_(duration_ms) {}

  std::wstring text_;
  int duration_ms_;
};

}  // namespace nim_comp
