#pragma once
// kit::test::Driver: drives one kit window the way a user would, through the same input entries a host uses, and
// reads it back. Linked into tests only.

#include <gtest/gtest.h>

#include <string>

#include "kit/render/bitmap.h"
#include "kit/ui/control.h"
#include "kit/windows/window_impl_base.h"

namespace kit::test {

class Driver {
 public:
  explicit Driver(ui::WindowImplBase* window) : window_(window), handle_(window->GetHWND()) {}

  // Runs posted tasks and messages until nothing is ready, then lays the window out.
  void Settle();
  // Each fails the test (and does nothing) when `name` names no visible control of the window.
  void Click(const std::wstring& name);
  void DoubleClick(const std::wstring& name);
  void RightClick(const std::wstring& name);
  void Hover(const std::wstring& name);
  void Leave();
  void Focus(const std::wstring& name);
  void Wheel(const std::wstring& name, int notches);
  // Characters as typed keys (WM_CHAR each), keys as WM_KEYDOWN; input-method text as the host delivers it.
  void Type(const std::wstring& text);
  void Key(UINT virtual_key);
  void ImeCommit(const std::wstring& text);
  void ImePreedit(const std::wstring& text);

  template <typename T>
  T* Find(const std::wstring& name) {
    auto* control = dynamic_cast<T*>(window_->FindControl(name));
    EXPECT_NE(control, nullptr) << "no control of that type named " << ::testing::PrintToString(name);
    return control;
  }
  // The named control's rect relative to `origin`'s top-left; empty when it is missing.
  ui::UiRect RelativeRect(const ui::Control* origin, const std::wstring& name);

 private:
  ui::Control* Target(const std::wstring& name);

  ui::WindowImplBase* window_;
  HWND handle_;  // kept: once the window has closed, window_ may point to a deleted form
};

// Compares with a reviewed reference PNG (path relative to `reference_folder`); on a mismatch the actual picture
// and a diff are written to `output_folder` and the test fails.
void ExpectMatchesGolden(const Image& actual, const std::string& reference_folder, const std::string& name,
                         const std::string& output_folder);

}  // namespace kit::test
