/*
 * One numbered word of the hot-word column: InitItem sets the word text, the number (position + 1)
 * and, for the first three positions, a distinct number class, then attaches the click. A click
 * reads the entry again from the manager by position. It sends the word's name as the main
 * window's search text and then posts the request to run the search.
 */
#include "windows/hotword_item.h"

#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "windows/hot_word_cfg_mgr.h"

namespace {

// Classes for positions 0, 1 and 2 only; later rows keep the class from the skin.
constexpr const wchar_t* kTopNumberClasses[] = {L"lbl_num_1", L"lbl_num_2", L"lbl_num_3"};

}  // namespace

HotwordItem::HotwordItem(HWND mainWindow, HWND popupWindow) : mainWindow_(mainWindow), popupWindow_(popupWindow) {}

void HotwordItem::InitItem(int index, const std::wstring& word) {
  index_ = index;
  hotword_ = dynamic_cast<ui::Button*>(FindSubControl(L"hotword"));
  lbl_num_ = dynamic_cast<ui::Label*>(FindSubControl(L"lbl_num"));
  if (hotword_) hotword_->SetText(word);
  if (lbl_num_) {
    // Index 0 gets lbl_num_1 and text "1"; index 3 keeps its class and shows "4".
    if (index >= 0 && index < static_cast<int>(std::size(kTopNumberClasses))) {
      lbl_num_->SetClass(kTopNumberClasses[index]);
    }
    lbl_num_->SetText(std::to_wstring(index + 1));
  }
  if (hotword_) hotword_->AttachClick([this](const ui::EventArgs& args) { return OnClick(args); });
}

bool HotwordItem::OnClick(const ui::EventArgs& /*args*/) {
  const CHotWordCfgMgr& words = CHotWordCfgMgr::GetInstance();
  if (!words.IsLoaded()) return false;
  const auto& list = words.HotWords();
  // An entry with id 0 or less, or a stale position, leaves the search box alone.
  if (index_ < 0 || index_ >= static_cast<int>(list.size()) || list[index_].softId <= 0) return false;
  // Sent so the main window copies the text through the pointer before the search request, which
  // is posted after it, is handled.
  kit::SendMessage(mainWindow_, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&list[index_].softName), 0);
  kit::PostMessage(mainWindow_, WM_ZEDAROV_RUN_SEARCH, 0, 0);
  return true;
}
