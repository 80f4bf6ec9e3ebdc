#include "kit/comp/menu_wnd.h"

#include <algorithm>
#include <memory>

#include "kit/comp/menu_element.h"
#include "kit/windows/screen.h"

namespace nim_comp {

bool CMenuWnd::Init(const std::wstring& skin_file, ui::CPoint point) {
  skin_file_ = skin_file;
  if (!Create(owner_, L"NIM_DUILIB_MENU_WINDOW", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
    std::unique_ptr<CMenuWnd> unowned(this);  // never handed to the kit, so nobody else would free it
    return false;
  }
  PlaceAt(point);
  ShowWindow(true, true);
  // Presses anywhere come to the menu while it is open, so one elsewhere closes it instead of acting below it.
  if (GetHost()) GetHost()->SetPointerGrab(true);
  return true;
}

void CMenuWnd::PlaceAt(ui::CPoint point) {
  ui::UiRect outer = GetWindowRect(true);
  ui::UiRect content = GetWindowRect(false);
  ui::UiRect work = ui::GetMonitorWorkArea(point);
  int left = std::max(work.left, std::min(point.x, work.right - content.Width()));
  int top = std::max(work.top, std::min(point.y, work.bottom - content.Height()));
  // The shadow band may hang outside the work area; only the content must stay inside it.
  SetWindowPos(nullptr, left - (content.left - outer.left), top - (content.top - outer.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The shadow band counts as outside: it shows nothing a user could aim at.
bool CMenuWnd::IsPressOutside(UINT message, LPARAM lParam) const {
  bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
  return press && !GetContentRect().Contains(ui::PointFromLParam(lParam));
}

ui::Control* CMenuWnd::CreateControl(const std::wstring& type) {
  if (type == L"MenuElement") return std::make_unique<MenuElement>().release();
  return nullptr;
}

LRESULT CMenuWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS || (message == WM_KEYDOWN && wParam == VK_ESCAPE) || IsPressOutside(message, lParam)) {
    Close();
    return 0;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

}  // namespace nim_comp
