#pragma once
// ui::ComboDropWnd: the pop-up a combo opens to let the user pick one of its items. It sits below the combo (above
// when the work area has no room below), inside the work area, sized by the combo's drop-box size, and lists the
// items with the highlighted one in its selected look, scrolling when they do not all fit.
//
// A click on an item or Return on the highlighted one chooses it: the pop-up closes and the combo selects it and
// raises its select event. Up and Down move the highlight. Escape, losing the focus and a press outside the pop-up
// close it without a choice. The kit owns the window once it is open.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/combo.h"
#include "kit/ui/scrollable_box.h"
#include "kit/windows/window_impl_base.h"

namespace ui {

class ComboDropWnd : public WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"ComboDropWnd";

  // Lets every combo of the process open its drop-down through this window. Safe to call more than once.
  static void Install();
  // Opens `combo`'s drop-down; null (and the combo told it closed) when the combo is in no live kit window.
  static ComboDropWnd* Open(Combo* combo);
  // Where a drop-down of `size` goes for a combo at `combo_on_screen`, kept inside `work_area`.
  static UiRect Place(const UiRect& combo_on_screen, UiSize size, const UiRect& work_area);

  int GetHighlight() const { return highlight_; }
  ScrollableBox* GetList() const { return list_; }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L""; }
  std::optional<std::string> GetSkinXml() override;
  void InitWindow() override;

 private:
  explicit ComboDropWnd(Combo* combo);

  Combo* LiveCombo() const;
  void Highlight(int index, bool scroll_into_view);
  void ScrollIntoView(int index);
  // Ends the drop-down once: closes the window, then hands the choice (or none, -1) to the combo.
  void Finish(int choice);
  bool IsOutside(LPARAM point) const;

  Combo* combo_;
  std::weak_ptr<nbase::WeakFlag> combo_alive_;
  ScrollableBox* list_ = nullptr;
  int highlight_ = -1;
  bool finished_ = false;
};

}  // namespace ui
