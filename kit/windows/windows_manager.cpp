/*
 * Keeps a process-wide registry from a (class name, id) pair to the handles of the windows
 * registered under it, oldest first. Lookups turn each handle back into a window through
 * ui::WindowImplBase::FromHandle, so a handle that no longer resolves is skipped rather than
 * returned. Callers keep the registry current themselves by pairing RegisterWindow with
 * UnRegisterWindow under the same key.
 */
#include "kit/windows/windows_manager.h"

#include <algorithm>

#include "kit/windows/window_impl_base.h"

namespace nim_comp {

// A function-local static is created on the first call, and every later call returns that same
// object.
WindowsManager& WindowsManager::GetInstance() {
  static WindowsManager manager;
  return manager;
}

bool WindowsManager::RegisterWindow(const std::wstring& class_name, const std::wstring& id,
                                    ui::WindowImplBase* window) {
  if (!window || !window->GetHWND()) return false;
  // operator[] creates an empty list for a key seen for the first time.
  std::vector<HWND>& list = windows_[{class_name, id}];
  if (std::find(list.begin(), list.end(), window->GetHWND()) == list.end()) list.push_back(window->GetHWND());
  return true;
}

void WindowsManager::UnRegisterWindow(const std::wstring& class_name, const std::wstring& id,
                                      ui::WindowImplBase* window) {
  auto it = windows_.find({class_name, id});
  if (!window || it == windows_.end()) return;
  // std::erase removes every copy of the handle, and the key is dropped once its list is empty.
  std::erase(it->second, window->GetHWND());
  if (it->second.empty()) windows_.erase(it);
}

ui::WindowImplBase* WindowsManager::GetWindow(const std::wstring& class_name, const std::wstring& id) const {
  auto it = windows_.find({class_name, id});
  if (it == windows_.end()) return nullptr;
  // Walks from the back, so the most recently registered live window wins.
  for (auto h = it->second.rbegin(); h != it->second.rend(); ++h) {
    if (ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(*h)) return window;
  }
  return nullptr;
}

std::vector<ui::WindowImplBase*> WindowsManager::GetWindowsByClassName(const std::wstring& class_name) const {
  std::vector<ui::WindowImplBase*> result;
  for (const auto& [key, handles] : windows_) {
    // Every key is visited, and only the first half of each pair is compared.
    if (key.first != class_name) continue;
    for (HWND h : handles) {
      if (ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(h)) result.push_back(window);
    }
  }
  return result;
}

}  // namespace nim_comp
