#pragma once
// SettingForm: the settings window ("设置中心"). Page "下载设置": the download folder, with buttons to change and to
// open it, and the space free on its drive. Page "提醒设置": the update reminder, the uninstall entry of the icon's
// context menu and the program's Control Panel entry. Every change is written at once (no OK or Cancel); a new form
// reads everything afresh.
//
// How the main window opens it, for each WM_ZEDAROV_SHOW_SETTINGS:
//
//   auto* form = new SettingForm();                          // the kit owns it once created
//   form->Create(main_hwnd, L"Setting", WS_POPUP | WS_VISIBLE, 0);
//   form->CenterWindow();
//   form->ShowModalFake(main_hwnd);                          // the main window is disabled until the form closes
//
// A box reads as ticked when its key is missing or empty, or when its text converts (base 10) to a number other
// than 0; the boxes are set without events, so opening the form writes nothing. A Control Panel registration that
// fails unticks its box again and says so.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
class CheckBox;
class Label;
class RichEdit;
class TabBox;
}  // namespace ui

class SettingForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"Setting";

  // How a stored reminder value reads: ticked when missing or empty, else when it converts to a non-zero number.
  static bool IsTickedValue(const std::wstring& stored);
  // The drive root of a folder: its text before the first ':' followed by ":\" (":\" without a colon).
  static std::wstring DriveRootOf(const std::wstring& folder);
  // Bytes free to the caller on the drive of a Windows-form root; nullopt when the root names nothing here.
  static std::optional<std::uint64_t> FreeBytesOf(const std::wstring& root);

  void ShowFreeSpace();

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"setting.xml"; }
  void InitWindow() override;

 private:
  bool OnClick(const ui::EventArgs& event);
  bool OnCheck(const ui::EventArgs& event);
  void ReadBox(ui::CheckBox* box, const wchar_t* key);
  void ReadDownloadFolder();
  void ShowDownloadFolder();
  void ChangeDownloadFolder();
  void OpenDownloadFolder();
  void SetControlPanelEntry(bool ticked);

  ui::TabBox* setting_tab_ = nullptr;
  ui::RichEdit* download_path_ = nullptr;
  ui::CheckBox* chk_right_menu_ = nullptr;
  ui::CheckBox* chk_control_pannel_ = nullptr;
  ui::CheckBox* chk_update_ = nullptr;
  ui::Label* lbl_free_size_ = nullptr;
  std::wstring download_folder_;
};
