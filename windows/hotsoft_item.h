#pragma once
// HotsoftItem: one tile of the hot-word pop-up's "大家都在用" column (skin "cef/hotsoft_item.xml"): icon, name and an
// install button. The icon and the name open the software's page in the main window and close the pop-up; the
// button starts an installed program (the pop-up stays), or opens the page with its install request.
//
// How the pop-up uses it: new HotsoftItem(mainWindow, popupWindow), filled from the row skin, added to its tile
// box, then InitItem(position, softId, name, iconPath). The entry acted on is read from the hot-word manager's list
// by position.

#include <cstdint>
#include <string>

#include "kit/ui/event_args.h"
#include "kit/ui/list_container_element.h"
#include "kit/win_defs.h"
#include "windows/soft_install_button.h"

namespace ui {
class Button;
}

class HotsoftItem : public ui::ListContainerElement {
 public:
  static constexpr wchar_t kSkinFile[] = L"cef/hotsoft_item.xml";

  HotsoftItem(HWND mainWindow, HWND popupWindow);

  void InitItem(int index, std::int32_t softId, const std::wstring& name, const std::wstring& iconPath);
  // The click handler of soft_image, soft_name and btn_hotsoft_install.
  bool OnClick(const ui::EventArgs& args);

  std::int32_t GetSoftId() const { return softId_; }

 private:
  // Names the software in the search box, opens its page (with the install request for lParam 1), closes the
  // pop-up.
  bool OpenSoftPage(const std::wstring& name, LPARAM withInstall);

  int index_ = 0;
  std::int32_t softId_ = 0;
  ui::Button* btn_hotsoft_install_ = nullptr;
  ui::Button* soft_image_ = nullptr;
  ui::Button* soft_name_ = nullptr;
  SoftInstallState install_;
  HWND mainWindow_ = nullptr;
  HWND popupWindow_ = nullptr;
};
