#pragma once
// UninstallItem: one row of the uninstall page's list, built from "cef/uninstall_item.xml" and filled from one
// entry of the uninstall list: the program's icon, name, install date and size, a "详情" button shown while the
// pointer is over the row, and the action button ("一键卸载", or the entry's "清除残留" on a leftover row). The
// row keeps copies of what it shows and sorts by, and what identifies its entry (acting on it re-checks that the
// list still holds that entry at the row's index); its buttons send WM_ZEDAROV_UNINSTALL_SOFT and
// WM_ZEDAROV_UNINSTALL_TIP with the entry index to the main window, which decides what follows.
//
// A list holds thousands of rows and shows a few: a row takes its size from its skin at once and builds the
// controls inside (and reads its icon) when it is first painted. What the page sets meanwhile (loading, action
// enabled, a downloaded picture) is kept and shown once the controls are there.

#include <string>

#include "kit/ui/global_manager.h"
#include "kit/ui/list_container_element.h"
#include "kit/win_defs.h"
#include "software/uninstall_entry.h"

class BitmapControl;
namespace ui {
class Button;
class Label;
}  // namespace ui

class UninstallItem : public ui::ListContainerElement {
 public:
  // The skin file rows are built from, and the data id of the action button on a leftover row.
  static constexpr wchar_t kSkinFile[] = L"cef/uninstall_item.xml";
  static constexpr wchar_t kResidualDataId[] = L"residual";

  // `create` makes the skin's own control types (the main window's CreateControl).
  UninstallItem(HWND main_window, ui::CreateControlCallback create);

  // Once: keeps what the row shows and takes the row's size from its skin. Controls the skin lacks are passed over.
  void InitItem(const UninstallEntry& entry);
  // Whether the controls inside were built (the row was painted, or BuildParts was called).
  bool IsBuilt() const { return built_; }
  // Builds the controls inside and fills them, once; they are laid out in the row's current place.
  void BuildParts();

  int GetEntryIndex() const { return kept_.index; }
  const std::wstring& GetName() const { return kept_.displayName; }
  std::uint64_t GetSize() const { return kept_.sizeBytes; }
  const SystemTime& GetInstallTime() const { return kept_.installTime; }
  const std::wstring& GetDateText() const { return date_text_; }
  bool IsResidual() const { return kept_.isResidual; }
  UninstallEntryIdentity GetIdentity() const { return IdentityOf(kept_); }
  // What the row keeps of its entry: index, name, size, install time, key path and kind; the rest is empty.
  const UninstallEntry& GetKept() const { return kept_; }

  // The page's switches while an action runs: the loading box in place of date and size, the action button.
  void ShowLoading(bool loading);
  void EnableAction(bool enabled);
  // A leftover row's picture is downloaded while the list shows: it is set once its file is there (a picture
  // asked for before that would be remembered as missing).
  void ShowDownloadedIcon();

  void HandleEvent(ui::EventArgs& event) override;
  void Paint(ui::IRenderContext* context, const ui::UiRect& paint_rect) override;

 private:
  bool OnUninstallClick(const ui::EventArgs& event);
  bool OnShowTipClick(const ui::EventArgs& event);
  void FindParts();
  void FillParts();
  void ShowIcon();

  BitmapControl* control_img_ = nullptr;
  ui::Button* btn_uninstall_ = nullptr;
  ui::Button* btn_showtip_ = nullptr;
  ui::Label* label_name_ = nullptr;
  ui::Label* label_date_ = nullptr;
  ui::Label* label_size_ = nullptr;
  UninstallEntry kept_;
  std::wstring date_text_;
  std::wstring icon_path_;        // a program's DisplayIcon, read when the row is built
  std::wstring action_text_;      // a leftover row's action button
  std::wstring downloaded_icon_;  // a leftover row's picture, until it is shown
  HWND main_window_ = nullptr;
  ui::CreateControlCallback create_;
  bool built_ = false;
  bool loading_ = false;
  bool action_enabled_ = true;
  ui::Control* hbox_label_ = nullptr;
  ui::Control* hbox_loading_ = nullptr;
};

// The date a row shows: "2023-03-05 \n" (with its trailing blank and line break); "-" when the entry has no
// install time.
std::wstring FormatInstallDate(const SystemTime& time);
