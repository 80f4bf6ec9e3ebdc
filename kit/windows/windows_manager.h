#pragma once
// nim_comp::WindowsManager: every kit window by (class name, window text), registered when it is created and
// withdrawn when it is destroyed, so a form can find a window it did not open (or a second copy of itself).

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/win_defs.h"

namespace ui {
class WindowImplBase;
}

namespace nim_comp {

class WindowsManager {
 public:
  static WindowsManager& GetInstance();

  // Registering a window twice under one key keeps one entry.
  bool RegisterWindow(const std::wstring& class_name, const std::wstring& id, ui::WindowImplBase* window);
  void UnRegisterWindow(const std::wstring& class_name, const std::wstring& id, ui::WindowImplBase* window);
  // The newest live window of the key; null when none.
  ui::WindowImplBase* GetWindow(const std::wstring& class_name, const std::wstring& id) const;
  std::vector<ui::WindowImplBase*> GetWindowsByClassName(const std::wstring& class_name) const;

 private:
  using Key = std::pair<std::wstring, std::wstring>;
  // Handles, oldest first: a window is reached only while its handle is live.
  std::map<Key, std::vector<HWND>> windows_;
};

}  // namespace nim_comp
