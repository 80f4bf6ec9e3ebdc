#pragma once
// HotwordForm: the pop-up under the main window's empty search box (skin "cef/hotword_new.xml"), with today's hot
// searches on the left and the software everybody uses on the right, both from the hot-word manager. It is filled
// once, when created; a manager that loads its file later shows in the next pop-up. Right clicks and double clicks
// do nothing here.
//
// How the owner uses it (the main window's search-box focus handler):
//   auto* form = new HotwordForm(anchor, kPopupAnchorFlags, mainWindow);
//   form->Create(mainWindow, L"Hotword", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true);
//   form->ShowAtAnchor();                         // registered by the kit under ("Hotword", "Hotword")
// and later, for the window found again in nim_comp::WindowsManager: form->SetAnchor(point); form->ShowAtAnchor().
// The kit owns the form once created; the main window keeps no pointer to it (the pop-up closes itself).

#include "kit/render/ui_types.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
class TileBox;
}

class HotwordForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"Hotword";

  HotwordForm(ui::CPoint anchor, int flags, HWND owner);

  void FillHotWords();
  void FillHotSoft();
  void SetAnchor(ui::CPoint anchor) { anchor_ = anchor; }
  // Places the pop-up at its anchor and shows it in front.
  void ShowAtAnchor();

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"hotword_new.xml"; }
  void InitWindow() override;

 private:
  ui::CPoint anchor_;
  int flags_ = 0;
  HWND owner_ = nullptr;
  HWND own_ = nullptr;
  ui::TileBox* tbox_hotword_ = nullptr;
  ui::TileBox* tbox_hotsoft_ = nullptr;
};
