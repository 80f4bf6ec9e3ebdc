#pragma once
// The download panel and the download dialog share one window class and one window text, so the window registry's
// lookup by class and text may give either. Each is found as itself: the newest live window of the class that is
// of its own type.

#include <string>

#include "kit/windows/windows_manager.h"

template <typename Form>
Form* FindNewestForm(const std::wstring& className) {
  Form* newest = nullptr;
  for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(className)) {
    if (auto* form = dynamic_cast<Form*>(window)) newest = form;
  }
  return newest;
}
