/*
 * One tile of the pop-up's software column: InitItem binds the icon, name and install button found
 * in the filled skin, and all three share one click handler. OnClick tells them apart by the
 * sender's control name and reads the entry again from the hot-word manager by position. The icon
 * and the name open the page without the install request. The button either starts the installed
 * program or opens the page with the install request. OpenSoftPage sets the search text, asks the
 * main window for the page and closes the pop-up.
 */
#include "windows/hotsoft_item.h"

#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "windows/hot_word_cfg_mgr.h"

HotsoftItem::HotsoftItem(HWND mainWindow, HWND popupWindow) : mainWindow_(mainWindow), popupWindow_(popupWindow) {}

void HotsoftItem::InitItem(int index, std::int32_t softId, const std::wstring& name, const std::wstring& iconPath) {
  index_ = index;
  softId_ = softId;
  // Each lookup needs the skin filled first; a control missing from the skin stays null and its
  // setup below is skipped.
  btn_hotsoft_install_ = dynamic_cast<ui::Button*>(FindSubControl(L"btn_hotsoft_install"));
  soft_image_ = dynamic_cast<ui::Button*>(FindSubControl(L"soft_image"));
  soft_name_ = dynamic_cast<ui::Button*>(FindSubControl(L"soft_name"));
  // One handler for all three controls; OnClick dispatches on the sender's name.
  const auto onClick = [this](const ui::EventArgs& args) { return OnClick(args); };
  if (soft_name_) {
    soft_name_->SetText(name);
    soft_name_->SetToolTipText(name);
    soft_name_->AttachClick(onClick);
  }
  if (soft_image_) {
    soft_image_->SetBkImage(iconPath);
    soft_image_->AttachClick(onClick);
  }
  // The install state is taken once, here, and OnClick reads this stored copy.
  install_ = ApplySoftInstallState(btn_hotsoft_install_, softId);
  if (btn_hotsoft_install_) btn_hotsoft_install_->AttachClick(onClick);
}

bool HotsoftItem::OnClick(const ui::EventArgs& args) {
  const CHotWordCfgMgr& words = CHotWordCfgMgr::GetInstance();
  if (!words.IsLoaded() || !args.pSender) return false;
  const auto& list = words.HotSoft();
  // A position past the list, or an entry whose id is 0 or less, makes the click do nothing.
  if (index_ < 0 || index_ >= static_cast<int>(list.size()) || list[index_].softId <= 0) return false;
  const std::wstring& sender = args.pSender->GetName();
  if (sender == L"soft_image" || sender == L"soft_name") return OpenSoftPage(list[index_].softName, 0);
  if (sender != L"btn_hotsoft_install") return false;
  // An installed program is started and nothing is posted to close the pop-up, so it stays open.
  if (install_.installed) {
    OpenInstalledMainFile(install_);
    return true;
  }
  return OpenSoftPage(list[index_].softName, 1);
}

bool HotsoftItem::OpenSoftPage(const std::wstring& name, LPARAM withInstall) {
  const HWND popup = popupWindow_;
  // Going through uint32 keeps the id from sign-extending into WPARAM: id 2001 arrives as wParam
  // 2001.
  const WPARAM softId = static_cast<WPARAM>(static_cast<std::uint32_t>(softId_));
  // Sent, not posted, so the main window reads the name through this pointer before the call
  // returns.
  kit::SendMessage(mainWindow_, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&name), 0);
  kit::PostMessage(mainWindow_, WM_ZEDAROV_OPEN_SOFT_PAGE, softId, withInstall);
  kit::PostMessage(popup, WM_CLOSE, 0, 0);
  return true;
}
