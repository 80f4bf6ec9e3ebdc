#pragma once
// SearchListForm: the pop-up under the main window's search box that lists up to six catalogue entries matching
// the text typed (skin "cef/searchlist.xml"). Its worker (CSearchTaskMgr) searches; each reply records the search
// as a usage event, fills one row per usable result, sizes the window to the rows, and closes the pop-up when
// there is nothing to show. A new keyword takes the rows of the previous one away at once (they answer another
// question), and only the reply of the newest keyword is shown; a reply that fails in transit shows nothing new.
//
// How the owner uses it (the main window, after its search-box pause):
//   auto* form = new SearchListForm(anchor, kPopupAnchorFlags, mainWindow, text);
//   form->Create(mainWindow, L"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true);
//   form->ShowAtAnchor();                        // registered by the kit under ("SearchList", "SearchList")
// For the window found again in nim_comp::WindowsManager: form->SetKeyword(text);
// CSearchTaskMgr::GetInstance().SetTargetWindow(form->GetHWND()); CSearchTaskMgr::GetInstance().QueueSearch(text);
// form->SetAnchor(point); form->ShowAtAnchor(). On WM_ZEDAROV_ICON_READY with lParam 1 it calls
// form->OnSoftIconReady(softId). The kit owns the form once created; it may close itself at any reply, so the
// main window reaches it only through the registry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "downloads/soft_task_info.h"
#include "kit/messages/window_messages.h"
#include "kit/render/ui_types.h"
#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
class ListBox;
}

class SearchListForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"SearchList";
  // Design units: the list's width, one row, the header above the rows.
  static constexpr int kWidth = 273;
  static constexpr int kRowHeight = 60;
  static constexpr int kHeaderHeight = 35;
  // The search asks the catalogue for this many results; a portal answering more gets no taller window.
  static constexpr std::size_t kMaxRows = 6;
  // The icon cache's tag for icons this pop-up asked for (WM_ZEDAROV_ICON_READY's lParam).
  static constexpr LPARAM kIconNotifyValue = 1;

  SearchListForm(ui::CPoint anchor, int flags, HWND owner, std::wstring keyword);
  // The worker, while it still serves this pop-up, is told to stop and let go; nothing waits for a search in flight.
  ~SearchListForm() override;

  // A reply of the worker (null: nothing). An empty text closes the pop-up.
  void ShowResults(kit::HeapText reply);
  void FillList();
  // The list's select handler: the main window shows the row's software page.
  bool OnItemSelected(const ui::EventArgs& args);

  void SetAnchor(ui::CPoint anchor) { anchor_ = anchor; }
  // Another keyword than the one shown takes the rows away until its own reply comes.
  void SetKeyword(std::wstring keyword);
  const std::wstring& GetKeyword() const { return keyword_; }
  // Places the pop-up at its anchor and shows it in front.
  void ShowAtAnchor();
  // The icon of a software id is in the cache now: rows of that id show it.
  void OnSoftIconReady(std::int32_t softId);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"searchlist.xml"; }
  void InitWindow() override;

 private:
  void ShowHoveredRowButton(int index);
  void RemoveRows();
  void QueueMissingIcons() const;
  void PostClose();

  ui::CPoint anchor_;
  int flags_ = 0;
  HWND owner_ = nullptr;
  HWND own_ = nullptr;
  ui::ListBox* list_search_ = nullptr;
  std::wstring keyword_;
  std::vector<SoftTaskInfo> records_;
};
