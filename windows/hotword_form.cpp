/*
 * The hot-word pop-up fills its two tile boxes from the hot-word manager once, when its window is
 * initialised. The left box gets one numbered word row per hot word and the right box one software
 * tile per hot-software entry. Each row is given the owner's handle and the pop-up's own handle,
 * so its clicks can reach the main window and close the pop-up. Right clicks and double clicks are
 * swallowed before the base window sees them.
 */
#include "windows/hotword_form.h"

#include "downloads/q_download_icon_mgr.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/tile_box.h"
#include "kit/windows/screen.h"
#include "windows/hot_word_cfg_mgr.h"
#include "windows/hotsoft_item.h"
#include "windows/hotword_item.h"
#include "windows/show_at_anchor.h"

HotwordForm::HotwordForm(ui::CPoint anchor, int flags, HWND owner) : anchor_(anchor), flags_(flags), owner_(owner) {}

void HotwordForm::InitWindow() {
  // The pop-up's own handle, handed to every row so a tile can post WM_CLOSE to it.
  own_ = GetHWND();
  tbox_hotword_ = dynamic_cast<ui::TileBox*>(FindControl(L"tbox_hotword"));
  tbox_hotsoft_ = dynamic_cast<ui::TileBox*>(FindControl(L"tbox_hotsoft"));
  // Rows are built only here; a manager that loads later does not refill an open pop-up.
  FillHotWords();
  FillHotSoft();
}

void HotwordForm::FillHotWords() {
  const CHotWordCfgMgr& words = CHotWordCfgMgr::GetInstance();
  // Without the box or a loaded list, the column stays empty.
  if (!tbox_hotword_ || !words.IsLoaded()) return;
  int index = 0;
  for (const SoftTaskInfo& word : words.HotWords()) {
    auto* row = new HotwordItem(owner_, own_);
    // The skin is filled before InitItem, which looks up the row's sub-controls by name.
    ui::GlobalManager::FillBoxWithCache(row, HotwordItem::kSkinFile);
    tbox_hotword_->Add(row);
    // The position passed equals the entry's index in HotWords(), which the row uses on click to
    // read the entry again.
    row->InitItem(index++, word.softName);
  }
}

void HotwordForm::FillHotSoft() {
  const CHotWordCfgMgr& words = CHotWordCfgMgr::GetInstance();
  if (!tbox_hotsoft_ || !words.IsLoaded()) return;
  const QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  int index = 0;
  for (const SoftTaskInfo& soft : words.HotSoft()) {
    auto* row = new HotsoftItem(owner_, own_);
    ui::GlobalManager::FillBoxWithCache(row, HotsoftItem::kSkinFile);
    // Icon path looked up by the entry's soft id, e.g. 2001, before the tile is added.
    const std::wstring icon = icons.GetSoftIconPath(soft.softId);
    tbox_hotsoft_->Add(row);
    row->InitItem(index++, soft.softId, soft.softName, icon);
  }
}

void HotwordForm::ShowAtAnchor() { ::ShowAtAnchor(*this, anchor_, flags_); }

LRESULT HotwordForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      // Returning 0 keeps these messages from the base handler, so right clicks and double clicks
      // have no effect.
      return 0;
    case WM_SHOWWINDOW:
      // Shown while the main window is in front (its search box took the focus): the pop-up takes the front.
      if (wParam && ui::GetForegroundWindow() == owner_) ShowWindow(true, true);
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}
