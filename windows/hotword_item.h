#pragma once
// HotwordItem: one numbered word of the hot-word pop-up's "今日热搜" column (skin "cef/hotword_item_new.xml").
// The first three numbers carry the classes lbl_num_1..3. A click puts the word into the main window's search box
// and runs the search there; a word whose catalogue id is 0 or less is shown but does nothing.
//
// How the pop-up uses it: new HotwordItem(mainWindow, popupWindow), filled from the row skin, added to its tile
// box, then InitItem(position, word). The word clicked is read from the hot-word manager's list by position.

#include <string>

#include "kit/ui/event_args.h"
#include "kit/ui/list_container_element.h"
#include "kit/win_defs.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class HotwordItem : public ui::ListContainerElement {
 public:
  static constexpr wchar_t kSkinFile[] = L"cef/hotword_item_new.xml";

  HotwordItem(HWND mainWindow, HWND popupWindow);

  void InitItem(int index, const std::wstring& word);
  // The click handler of `hotword`: true when the word went to the main window.
  bool OnClick(const ui::EventArgs& args);

 private:
  int index_ = 0;
  ui::Button* hotword_ = nullptr;
  ui::Label* lbl_num_ = nullptr;
  HWND mainWindow_ = nullptr;
  HWND popupWindow_ = nullptr;
};
