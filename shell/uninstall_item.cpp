/*
 * One list row that stays light until it is first painted. InitItem copies the entry's fields and
 * applies only the skin's attributes. Paint calls BuildParts the first time the row is visible and
 * meets the painted area; BuildParts then creates the children, finds and fills them, and replays
 * the loading and action state stored while there were no controls. The row's buttons send its
 * entry index to the main window.
 */
#include "shell/uninstall_item.h"

#include <cwchar>
#include <utility>

#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/skin_builder.h"
#include "platform/fs/fs.h"
#include "shell/bitmap_control.h"
#include "shell/shell_file_icon.h"

namespace {

constexpr int kResidualDateWidth = 70;

template <typename T>
T* Find(ui::Box* box, const wchar_t* name) {
  // A missing skin control, or one of another type, gives null; the code that uses these pointers
  // checks for it.
  return dynamic_cast<T*>(box->FindSubControl(name));
}

void ShowIf(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

}  // namespace

std::wstring FormatInstallDate(const SystemTime& time) {
  // The year that marks "no time" is no date to show.
  if (time.year == UnsetInstallYear) return L"-";
  wchar_t text[48];
  std::swprintf(text, sizeof text / sizeof text[0], L"%d-%02d-%02d \n", time.year, time.month, time.day);
  return text;
}

UninstallItem::UninstallItem(HWND main_window, ui::CreateControlCallback create)
    : main_window_(main_window), create_(std::move(create)) {}

void UninstallItem::InitItem(const UninstallEntry& entry) {
  // Reset first, so that fields not copied below (such as actionText and iconPath) stay empty in
  // kept_, as GetKept promises.
  kept_ = UninstallEntry{};
  kept_.index = entry.index;
  kept_.displayName = entry.displayName;
  kept_.sizeBytes = entry.sizeBytes;
  kept_.installTime = entry.installTime;
  kept_.keyPath = entry.keyPath;
  kept_.in64BitView = entry.in64BitView;
  kept_.isResidual = entry.isResidual;
  date_text_ = FormatInstallDate(entry.installTime);
  // A leftover row takes its picture from a downloaded file and its button text from the entry. An
  // installed program's icon path is only stored here and is read when the row is built.
  if (entry.isResidual) {
    action_text_ = entry.actionText;
    downloaded_icon_ = entry.iconPath;
  } else {
    icon_path_ = entry.iconPath;
  }
  // Attributes only: the row gets its size now, before any child exists; the children come in
  // BuildParts.
  ui::GlobalManager::FillBoxWithCache(this, kSkinFile, create_, ui::RowPart::kAttributes);
}

void UninstallItem::Paint(ui::IRenderContext* context, const ui::UiRect& paint_rect) {
  // A hidden row, or one outside the painted area, is not built, so a long list pays only for the
  // attributes of rows never scrolled into view.
  if (!built_ && IsVisible() && !GetPos().Intersect(paint_rect).IsEmpty()) BuildParts();
  ui::ListContainerElement::Paint(context, paint_rect);
}

void UninstallItem::BuildParts() {
  if (built_) return;
  // Set before the work, so any later call from Paint or from the page returns at once.
  built_ = true;
  ui::GlobalManager::FillBoxWithCache(this, kSkinFile, create_, ui::RowPart::kChildren);
  FindParts();
  FillParts();
  // The page may have switched loading or the action before the controls existed; replaying the
  // stored values makes the new controls match.
  ShowLoading(loading_);
  EnableAction(action_enabled_);
  // The row's size never depends on what it holds: its controls take their places in it now.
  ui::ListContainerElement::SetPos(GetPos());
}

void UninstallItem::FindParts() {
  control_img_ = Find<BitmapControl>(this, L"control_img");
  btn_uninstall_ = Find<ui::Button>(this, L"btn_uninstall");
  btn_showtip_ = Find<ui::Button>(this, L"btn_showtip");
  label_name_ = Find<ui::Label>(this, L"label_name");
  label_date_ = Find<ui::Label>(this, L"label_date");
  label_size_ = Find<ui::Label>(this, L"label_size");
  hbox_label_ = FindSubControl(L"hbox_label");
  hbox_loading_ = FindSubControl(L"hbox_loading");
}

void UninstallItem::FillParts() {
  ShowIf(btn_showtip_, false);
  // A size of 0 leaves the label with whatever text the skin gave it.
  if (kept_.sizeBytes != 0 && label_size_) label_size_->SetText(FormatSizeText(kept_.sizeBytes));
  if (label_name_) label_name_->SetText(kept_.displayName);

  if (kept_.isResidual) {
    if (label_date_) {
      label_date_->SetText(L"-");
      label_date_->SetFixedWidth(kResidualDateWidth);
    }
    if (btn_uninstall_) {
      btn_uninstall_->SetText(action_text_);
      btn_uninstall_->SetDataID(kResidualDataId);
    }
    // At build time the file may not be there yet; the path stays stored and the page calls
    // ShowDownloadedIcon again later.
    ShowDownloadedIcon();
  } else {
    if (label_date_) label_date_->SetText(date_text_);
    ShowIcon();
  }

  if (btn_uninstall_) {
    btn_uninstall_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnUninstallClick(event); }));
  }
  if (btn_showtip_) {
    btn_showtip_->AttachClick(ToWeakCallback([this](const ui::EventArgs& event) { return OnShowTipClick(event); }));
  }
}

void UninstallItem::ShowIcon() {
  if (!control_img_) return;
  control_img_->SetBitmap(CreateBitmapFromIcon(GetShellFileIcon(NormalizeIconPath(icon_path_))));
}

void UninstallItem::ShowDownloadedIcon() {
  // Until the file exists each call returns and keeps the path. After it is set the path is
  // cleared, so the later calls the page makes on every fill do nothing.
  if (downloaded_icon_.empty() || !control_img_ || !platform::fs::PathFileExists(downloaded_icon_)) return;
  control_img_->SetBkImage(downloaded_icon_);
  downloaded_icon_.clear();
}

void UninstallItem::ShowLoading(bool loading) {
  // Stored first, so BuildParts can replay it when the controls do not exist yet.
  loading_ = loading;
  ShowIf(hbox_label_, !loading);
  ShowIf(hbox_loading_, loading);
}

void UninstallItem::EnableAction(bool enabled) {
  action_enabled_ = enabled;
  if (btn_uninstall_) btn_uninstall_->SetEnabled(enabled);
}

void UninstallItem::HandleEvent(ui::EventArgs& event) {
  switch (event.Type) {
    case ui::kEventMouseEnter:
      // A leftover row has no details and does not light up under the pointer.
      if (kept_.isResidual) return;
      ShowIf(btn_showtip_, true);
      break;
    case ui::kEventMouseLeave:
      ShowIf(btn_showtip_, false);
      break;
    default:
      break;
  }
  ui::ListContainerElement::HandleEvent(event);
}

bool UninstallItem::OnUninstallClick(const ui::EventArgs& /*event*/) {
  // Only the entry index travels with the message; checking which entry it stands for is left to
  // the receiver.
  kit::SendMessage(main_window_, WM_ZEDAROV_UNINSTALL_SOFT, static_cast<WPARAM>(kept_.index), 0);
  return true;
}

bool UninstallItem::OnShowTipClick(const ui::EventArgs& /*event*/) {
  kit::SendMessage(main_window_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(kept_.index), 0);
  return true;
}
