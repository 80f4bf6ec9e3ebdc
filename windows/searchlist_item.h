#pragma once
// SearchlistItem: one result row of the search pop-up (skin "cef/searchlist_item.xml"): icon, name and a button
// that shows while the pointer is over the row. The button installs the software (opens its page with the install
// request), opens an installed program, or reads "已安装" and does nothing when the program's main file is not
// known.
//
// How the pop-up uses it: new SearchlistItem(mainWindow, popupWindow), filled from the row skin, then
// InitItem(position, softId, iconPath, name) and added to its list. A move over the row posts
// WM_ZEDAROV_SEARCH_ITEM_HOVER (position) to the pop-up, which shows that row's button and hides the others'.

#include <cstdint>
#include <string>

#include "kit/ui/event_args.h"
#include "kit/ui/list_container_element.h"
#include "kit/win_defs.h"
#include "windows/soft_install_button.h"

namespace ui {
class Button;
class Label;
class HBox;
}  // namespace ui

class SearchlistItem : public ui::ListContainerElement {
 public:
  static constexpr wchar_t kSkinFile[] = L"cef/searchlist_item.xml";

  SearchlistItem(HWND mainWindow, HWND popupWindow);

  void InitItem(int index, std::int32_t softId, const std::wstring& iconPath, const std::wstring& name);
  void HandleEvent(ui::EventArgs& event) override;
  // The click handler of btn_search_install.
  bool OnButtonClick(const ui::EventArgs& args);

  std::int32_t GetSoftId() const { return softId_; }
  const std::wstring& GetSoftName() const { return name_; }
  // The row's install button shown (with the kit's fade) or hidden.
  void ShowInstallButton(bool show);
  // The icon control's picture, for an icon that arrived after the row was made.
  void SetIcon(const std::wstring& iconPath);

 private:
  int index_ = 0;
  std::int32_t softId_ = 0;
  std::wstring name_;
  ui::Control* soft_image_ = nullptr;
  ui::Label* soft_name_ = nullptr;
  ui::Button* btn_search_install_ = nullptr;
  ui::HBox* box_soft_ = nullptr;
  SoftInstallState install_;
  HWND mainWindow_ = nullptr;
  HWND popupWindow_ = nullptr;
};
