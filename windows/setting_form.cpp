/*
 * Runs the settings window. InitWindow binds the named controls, routes every bubbled click and
 * tick change to OnClick and OnCheck, fills the three boxes from the settings file, and shows the
 * download folder with its drive's free space. The folder lives in download_folder_;
 * ReadDownloadFolder and ChangeDownloadFolder set it, and the display, free-space and open-folder
 * steps read it. Each user change is written to the settings file or the registry at once. A
 * failed write puts the control back to its previous state and shows an error box.
 */
#include "windows/setting_form.h"

#include <cwchar>
#include <filesystem>
#include <system_error>

#include "downloads/download_task_mgr.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/text_helpers.h"
#include "foundation/settings/setting_data.h"
#include "kit/comp/file_pickers.h"
#include "kit/comp/message_box.h"
#include "kit/ui/box.h"
#include "kit/ui/check_box.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/ini/profile.h"
#include "platform/process/shell_execute.h"
#include "software/control_panel_item.h"

namespace {

constexpr wchar_t kCaption[] = L"澄川软件管家";
constexpr wchar_t kPickerTitle[] = L"选择文件路径";
// The registered command is the program's quoted path followed by these arguments.
constexpr wchar_t kControlPanelArguments[] = L"-open_opction=1 -from=5 -page=uninstall";
constexpr wchar_t kNotSaved[] = L"设置保存失败，请检查程序目录是否可写";
constexpr wchar_t kFolderMissing[] = L"下载目录不存在：";
constexpr wchar_t kControlPanelFailed[] = L"在控制面板中加入\u201c强力卸载\u201d选项失败";
// A stored reminder value is read into a buffer of 11 characters.
constexpr std::uint32_t kReminderBuffer = 11;

// Yields null when the skin has no control of that name or the control is of another type; every
// caller checks for null.
template <typename T>
T* Find(const ui::WindowImplBase& form, const std::wstring& name) {
  return dynamic_cast<T*>(form.FindControl(name));
}

}  // namespace

bool SettingForm::IsTickedValue(const std::wstring& stored) {
  // Traces: "" gives true; "abc" and "00" convert to 0, so false; "12x" stops at the x, giving 12,
  // so true; " 7" skips the space, giving 7, so true; "-1" wraps to the largest unsigned long, so
  // true.
  return stored.empty() || std::wcstoul(stored.c_str(), nullptr, 10) != 0;
}

std::wstring SettingForm::DriveRootOf(const std::wstring& folder) {
  const std::size_t colon = folder.find(L':');
  // For "C:\a:b" only the first colon counts, giving "C:\"; a UNC path such as "\\server\share"
  // has no colon and gives ":\", which FreeBytesOf maps to nothing.
  return (colon == std::wstring::npos ? std::wstring() : folder.substr(0, colon)) + L":\\";
}

std::optional<std::uint64_t> SettingForm::FreeBytesOf(const std::wstring& root) {
  // The Windows-form root is mapped to a host path first; a letter with no mapping yields nullopt.
  const std::optional<std::string> host = platform::fs::ToHostPath(root);
  if (!host) return std::nullopt;
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(*host, error);
  // The error_code overload reports failure here instead of throwing; available is the space open
  // to this process, not the raw free count.
  if (error) return std::nullopt;
  return space.available;
}

void SettingForm::InitWindow() {
  if (auto* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
    const auto onCheck = ToWeakCallback([this](const ui::EventArgs& event) { return OnCheck(event); });
    root->AttachBubbledEvent(ui::kEventSelect, onCheck);
    root->AttachBubbledEvent(ui::kEventUnSelect, onCheck);
  }
  setting_tab_ = Find<ui::TabBox>(*this, L"setting_tab");
  chk_right_menu_ = Find<ui::CheckBox>(*this, L"chk_right_menu");
  chk_control_pannel_ = Find<ui::CheckBox>(*this, L"chk_control_pannel");
  chk_update_ = Find<ui::CheckBox>(*this, L"chk_update");
  // The form always opens on the download page.
  if (setting_tab_) setting_tab_->SelectItem(0);
  ReadBox(chk_update_, kSettingNotifyNeedUpdate);
  ReadBox(chk_right_menu_, kSettingNotifyRightMenuInIcon);
  ReadBox(chk_control_pannel_, kSettingInsertControlPanel);

  // Must run before ShowDownloadFolder and ShowFreeSpace, because both read download_folder_.
  ReadDownloadFolder();
  download_path_ = Find<ui::RichEdit>(*this, L"download_path");
  lbl_free_size_ = Find<ui::Label>(*this, L"lbl_free_size");
  ShowDownloadFolder();
  ShowFreeSpace();
}

void SettingForm::ReadBox(ui::CheckBox* box, const wchar_t* key) {
  if (!box) return;
  const std::wstring stored = platform::ini::GetPrivateProfileString(kSettingSection, key, L"", kReminderBuffer,
                                                                     CSettingData::GetFilePath());
  box->Selected(IsTickedValue(stored));
}

void SettingForm::ReadDownloadFolder() {
  // Cleared so that a read that finds nothing leaves the string empty, and the default below is
  // used.
  download_folder_.clear();
  CSettingData::ReadDownloadPath(download_folder_);
  if (!download_folder_.empty()) return;
  // First use: the default folder, made and stored, so the download managers find the same one.
  CDownloadTaskMgr::GetDefaultDownloadDir(download_folder_);
  platform::ini::WritePrivateProfileString(kSettingSection, kSettingDownloadPath, download_folder_,
                                           CSettingData::GetFilePath());
}

void SettingForm::ShowDownloadFolder() {
  if (!download_path_) return;
  download_path_->SetText(download_folder_);
  download_path_->SetToolTipText(download_folder_);
}

void SettingForm::ShowFreeSpace() {
  if (!lbl_free_size_) return;
  // A folder on no drive here leaves the label as it was.
  if (const auto free = FreeBytesOf(DriveRootOf(download_folder_))) lbl_free_size_->SetText(FormatSizeText(*free));
}

bool SettingForm::OnClick(const ui::EventArgs& event) {
  if (!event.pSender) return true;
  const std::wstring& name = event.pSender->GetName();
  // Tab 0 is the download page and tab 1 the reminder page; clicks on any other named control are
  // ignored.
  if (name == L"opt_down_setting") {
    if (setting_tab_) setting_tab_->SelectItem(0);
  } else if (name == L"opt_remind_setting") {
    if (setting_tab_) setting_tab_->SelectItem(1);
  } else if (name == L"btn_change_path") {
    ChangeDownloadFolder();
  } else if (name == L"btn_open_path") {
    OpenDownloadFolder();
  }
  return true;
}

void SettingForm::ChangeDownloadFolder() {
  const std::optional<std::wstring> picked = kit::BrowseForFolder(GetHWND(), kPickerTitle);
  if (!picked) return;
  // A drive root ends in two separators then, as it always has.
  const std::wstring folder = *picked + L"\\";
  // Stored first. download_folder_ and the display change only after the write succeeds, so the
  // window never shows a folder that the file does not hold.
  if (!platform::ini::WritePrivateProfileString(kSettingSection, kSettingDownloadPath, folder,
                                                CSettingData::GetFilePath())) {
    kit::MessageBox(GetHWND(), kNotSaved, kCaption, MB_ICONERROR);
    return;
  }
  download_folder_ = folder;
  ShowDownloadFolder();
  ShowFreeSpace();
}

void SettingForm::OpenDownloadFolder() {
  // Only an existing directory is handed to the shell; otherwise the missing path is shown after
  // the message text.
  if (!platform::fs::IsDirectory(download_folder_)) {
    kit::MessageBox(GetHWND(), kFolderMissing + download_folder_, kCaption, MB_ICONERROR);
    return;
  }
  platform::ShellExecute(L"open", download_folder_, L"", L"", platform::SW_SHOWNORMAL);
}

bool SettingForm::OnCheck(const ui::EventArgs& event) {
  if (!event.pSender) return true;
  // An unselect event means the box was just unticked.
  const bool ticked = event.Type == ui::kEventSelect;
  const std::wstring& name = event.pSender->GetName();
  const wchar_t* key = nullptr;
  if (name == L"chk_right_menu") {
    key = kSettingNotifyRightMenuInIcon;
  } else if (name == L"chk_update") {
    key = kSettingNotifyNeedUpdate;
  } else if (name == L"chk_control_pannel") {
    // The Control Panel box goes to the registry instead of a key written here, and returns before
    // the common write below.
    SetControlPanelEntry(ticked);
    return true;
  } else {
    // Boxes with any other name are the window's own and write nothing.
    return true;
  }
  // Writes 1 or 0, which IsTickedValue reads back as ticked or unticked on the next opening.
  if (!CSettingData::WriteDword(key, ticked ? 1 : 0)) {
    // The box shows what is stored.
    static_cast<ui::CheckBox*>(event.pSender)->Selected(!ticked);
    kit::MessageBox(GetHWND(), kNotSaved, kCaption, MB_ICONERROR);
  }
  return true;
}

void SettingForm::SetControlPanelEntry(bool ticked) {
  if (!ticked) {
    // Unticking removes the entry without any message.
    software::UnregisterControlPanelItem();
    return;
  }
  // The program's own path: the entry starts this very program on its uninstall page.
  if (software::RegisterControlPanelItem(GetModuleFilePath(), kControlPanelArguments)) return;
  // The box is set back to unticked so it shows that no entry exists.
  if (chk_control_pannel_) chk_control_pannel_->Selected(false);
  kit::MessageBox(GetHWND(), kControlPanelFailed, kCaption, MB_ICONERROR);
}
