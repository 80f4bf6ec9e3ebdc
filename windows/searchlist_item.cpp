/*
 * Drives one search-result row. InitItem binds the skin's named sub-controls, stores the row's
 * position, id and name, hides the install button and sets that button up from the
 * installed-software state. Pointer moves over the row are reported to the pop-up window by
 * position, and the pop-up decides which row shows its button; leaving the row hides it. A button
 * click either asks the main window to take the name as its search text and open the software's
 * page, or opens the installed program.
 */
#include "windows/searchlist_item.h"

#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/linear_box.h"

SearchlistItem::SearchlistItem(HWND mainWindow, HWND popupWindow)
    : mainWindow_(mainWindow), popupWindow_(popupWindow) {}

void SearchlistItem::InitItem(int index, std::int32_t softId, const std::wstring& iconPath, const std::wstring& name) {
  index_ = index;
  softId_ = softId;
  name_ = name;
  soft_image_ = FindSubControl(L"soft_image");
  soft_name_ = dynamic_cast<ui::Label*>(FindSubControl(L"soft_name"));
  btn_search_install_ = dynamic_cast<ui::Button*>(FindSubControl(L"btn_search_install"));
  box_soft_ = dynamic_cast<ui::HBox*>(FindSubControl(L"box_soft"));
  ShowInstallButton(false);
  SetIcon(iconPath);
  if (soft_name_) soft_name_->SetText(name);
  // Looked up here only, so install_ keeps this state until InitItem runs again.
  install_ = ApplySoftInstallState(btn_search_install_, softId);
  if (btn_search_install_) {
    btn_search_install_->AttachClick([this](const ui::EventArgs& args) { return OnButtonClick(args); });
  }
}

void SearchlistItem::HandleEvent(ui::EventArgs& event) {
  if (event.Type == ui::kEventMouseMove) {
    kit::PostMessage(popupWindow_, WM_ZEDAROV_SEARCH_ITEM_HOVER, static_cast<WPARAM>(index_), 0);
  } else if (event.Type == ui::kEventMouseLeave) {
    ShowInstallButton(false);
  }
  ListContainerElement::HandleEvent(event);
}

bool SearchlistItem::OnButtonClick(const ui::EventArgs& args) {
  if (!args.pSender || args.pSender->GetName() != L"btn_search_install") return false;
  if (!install_.installed) {
    const HWND mainWindow = mainWindow_;
    // Cast through uint32_t, so a negative id is zero-extended: -1 arrives as 0xFFFFFFFF rather
    // than with every bit of WPARAM set.
    const WPARAM softId = static_cast<WPARAM>(static_cast<std::uint32_t>(softId_));
    const std::wstring name = name_;
    // The address of a local copy is sent, and the search text is sent before the page request is
    // only posted.
    kit::SendMessage(mainWindow, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&name), 0);
    kit::PostMessage(mainWindow, WM_ZEDAROV_OPEN_SOFT_PAGE, softId, 1);
  } else {
    OpenInstalledMainFile(install_);
  }
  return true;
}

void SearchlistItem::ShowInstallButton(bool show) {
  // Called only when the visibility differs, so repeated hover messages for a row that already
  // shows its button do nothing.
  if (btn_search_install_ && btn_search_install_->IsVisible() != show) btn_search_install_->SetFadeVisible(show);
}

void SearchlistItem::SetIcon(const std::wstring& iconPath) {
  if (soft_image_) soft_image_->SetBkImage(iconPath);
}
