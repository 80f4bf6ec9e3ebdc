#include "kit/windows/combo_drop_wnd.h"

#include <algorithm>

#include "kit/windows/combo_drop_row.h"
#include "kit/windows/screen.h"

namespace ui {
namespace {

// The list fills the pop-up; the rows are added when the window is made.
constexpr char kDropSkin[] =
    R"(<Window shadowattached="false"><ScrollableBox name="combo_drop_list" bkcolor="#ffffffff" )"
    R"(bordersize="1" bordercolor="#ffc8c8c8"/></Window>)";

// An empty drop box (every shown item estimated 0 high, a size given without a width or height) would make a window
// with no size, which Create reads as "the skin's size at the screen origin". It opens under the combo instead: as
// wide as the combo when no width is given, as high as the tallest item (else the combo) when no height is, and
// never less than one pixel either way.
UiSize UsableDropSize(const Combo& combo) {
  UiSize size = combo.GetDropBoxSize();
  const UiRect face = combo.GetPos();
  if (size.cx <= 0) size.cx = std::max(1, face.Width());
  if (size.cy <= 0) {
    int tallest = 0;
    for (size_t i = 0; i < combo.GetCount(); ++i) tallest = std::max(tallest, combo.GetItemHeight(i, size.cx));
    size.cy = std::max(1, tallest > 0 ? tallest : face.Height());
  }
  return size;
}

}  // namespace

void ComboDropWnd::Install() {
  if (!Combo::HasDropDownOpener()) Combo::SetDropDownOpener([](Combo* combo) { Open(combo); });
}

ComboDropWnd::ComboDropWnd(Combo* combo) : combo_(combo), combo_alive_(combo->GetWeakFlag()) {}

UiRect ComboDropWnd::Place(const UiRect& combo_on_screen, UiSize size, const UiRect& work_area) {
  int width = std::min(size.cx, work_area.Width());
  int height = std::min(size.cy, work_area.Height());
  int room_below = work_area.bottom - combo_on_screen.bottom;
  int room_above = combo_on_screen.top - work_area.top;
  int top = combo_on_screen.bottom;
  if (height > room_below && room_above > room_below) top = combo_on_screen.top - height;
  top = std::clamp(top, work_area.top, work_area.bottom - height);
  int left = std::clamp(combo_on_screen.left, work_area.left, work_area.right - width);
  return {left, top, left + width, top + height};
}

ComboDropWnd* ComboDropWnd::Open(Combo* combo) {
  if (!combo) return nullptr;
  auto* owner = dynamic_cast<WindowImplBase*>(combo->GetWindow());
  if (!owner || !owner->GetHWND() || combo->GetCount() == 0) {
    combo->OnDropDownClosed();
    return nullptr;
  }
  owner->ArrangeIfNeeded();
  UiRect outer = owner->GetWindowRect(true);
  UiRect pos = combo->GetPos();
  UiRect on_screen{outer.left + pos.left, outer.top + pos.top, outer.left + pos.right, outer.top + pos.bottom};
  UiRect rect = Place(on_screen, UsableDropSize(*combo), GetMonitorWorkArea(on_screen));

  std::unique_ptr<ComboDropWnd> drop(new ComboDropWnd(combo));
  if (!drop->Create(owner->GetHWND(), L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true, rect)) {
    combo->OnDropDownClosed();
    return nullptr;  // a window that never got a handle is freed here; one that did is the kit's
  }
  ComboDropWnd* shown = drop.release();
  // Placed again by hand: where Create put the window must never decide where the pop-up shows.
  shown->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  shown->ShowWindow(true, true);
  if (shown->GetHost()) shown->GetHost()->SetPointerGrab(true);
  return shown;
}

std::optional<std::string> ComboDropWnd::GetSkinXml() { return std::string(kDropSkin); }

void ComboDropWnd::InitWindow() {
  list_ = dynamic_cast<ScrollableBox*>(FindControl(L"combo_drop_list"));
  Combo* combo = LiveCombo();
  if (!list_ || !combo) return;
  auto alive = GetWeakFlag();
  auto on_hover = [this, alive](int index) {
    if (!alive.expired()) Highlight(index, false);
  };
  auto on_choose = [this, alive](int index) {
    if (!alive.expired()) Finish(index);
  };
  int width = GetContentSize().cx;
  for (size_t i = 0; i < combo->GetCount(); ++i) {
    auto row = std::make_unique<ComboDropRow>(combo, static_cast<int>(i), on_hover, on_choose);
    row->SetFixedHeight(combo->GetItemHeight(i, width), false);
    list_->Add(row.release());
  }
  ArrangeNow();
  Highlight(combo->GetCurSel(), true);
}

Combo* ComboDropWnd::LiveCombo() const { return combo_alive_.expired() ? nullptr : combo_; }

void ComboDropWnd::Highlight(int index, bool scroll_into_view) {
  Combo* combo = LiveCombo();
  if (!combo || index < -1 || index >= static_cast<int>(combo->GetCount())) return;
  highlight_ = index;
  // The highlight borrows the items' selected look; the combo restores it from its selection when the pop-up ends.
  for (size_t i = 0; i < combo->GetCount(); ++i) combo->GetItemAt(i)->SetSelectedState(static_cast<int>(i) == index);
  if (scroll_into_view && index >= 0) ScrollIntoView(index);
  if (GetHost()) GetHost()->QueueRepaint();
}

void ComboDropWnd::ScrollIntoView(int index) {
  if (!list_ || index < 0 || static_cast<size_t>(index) >= list_->GetCount()) return;
  int top = 0;
  for (int i = 0; i < index; ++i) top += std::max(0, list_->GetItemAt(static_cast<size_t>(i))->GetFixedHeight());
  int bottom = top + std::max(0, list_->GetItemAt(static_cast<size_t>(index))->GetFixedHeight());
  int viewport = list_->GetPos().Height();
  int scroll = list_->GetScrollPosY();
  if (top < scroll) scroll = top;
  else if (bottom > scroll + viewport) scroll = bottom - viewport;
  if (scroll != list_->GetScrollPosY()) {
    list_->SetScrollPosY(scroll);
    ArrangeNow();
  }
}

void ComboDropWnd::Finish(int choice) {
  if (finished_) return;
  finished_ = true;
  HWND owner = GetOwner();
  bool had_focus = GetForegroundWindow() == GetHWND();
  Close();
  // The combo's window gets the keyboard back unless the focus already went somewhere else.
  if (had_focus) SetForegroundWindow(owner);
  Combo* combo = LiveCombo();
  if (!combo) return;
  if (choice >= 0) combo->OnDropDownChoice(choice);
  else combo->OnDropDownClosed();
}

bool ComboDropWnd::IsOutside(LPARAM point) const { return !GetContentRect().Contains(PointFromLParam(point)); }

LRESULT ComboDropWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN: {
      Combo* combo = LiveCombo();
      int last = combo ? static_cast<int>(combo->GetCount()) - 1 : -1;
      if (wParam == VK_ESCAPE) Finish(-1);
      else if (wParam == VK_RETURN && highlight_ >= 0) Finish(highlight_);
      else if (wParam == VK_DOWN) Highlight(std::min(highlight_ + 1, last), true);
      else if (wParam == VK_UP) Highlight(std::max(highlight_ - 1, 0), true);
      return 0;
    }
    case WM_KILLFOCUS:
      Finish(-1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Under the pointer grab a press anywhere reaches this window; one outside it dismisses the drop-down and
      // goes no further.
      if (IsOutside(lParam)) {
        Finish(-1);
        return 0;
      }
      break;
    case WM_DESTROY:
      // Closed from elsewhere (its owner went): the combo must not stay marked open.
      if (!finished_) {
        finished_ = true;
        if (Combo* combo = LiveCombo()) combo->OnDropDownClosed();
      }
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

}  // namespace ui
