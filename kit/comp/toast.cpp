#include "kit/comp/toast.h"

#include <memory>

#include "kit/messages/window_messages.h"
#include "kit/ui/label.h"

namespace nim_comp {
namespace {
constexpr UINT_PTR kCloseTimer = 1;
// More than the toast has room for in any font: what it shows of a longer text costs no more to lay out and paint
// than this, however much the caller hands over.
constexpr std::size_t kMostShownCharacters = 200;

std::wstring ShownPart(const std::wstring& text) {
  if (text.size() <= kMostShownCharacters) return text;
  return text.substr(0, kMostShownCharacters - 1) + L'\u2026';
}
}  // namespace

HWND Toast::ShowToast(const std::wstring& text, int duration_ms, HWND owner) {
  std::unique_ptr<Toast> toast(new Toast(ShownPart(text), duration_ms));
  HWND hwnd = toast->Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW);
  if (!hwnd) return nullptr;
  Toast* shown = toast.release();  // the kit deletes it after its final message
  shown->CenterWindow();
  shown->ShowWindow(true, true);
  return hwnd;
}

void Toast::InitWindow() {
  if (auto* content = dynamic_cast<ui::Label*>(FindControl(L"content"))) content->SetText(text_);
  if (ui::Control* close = FindControl(L"close_btn")) {
    close->AttachClick([this](const ui::EventArgs&) {
      Close();
      return true;
    });
  }
  if (duration_ms_ > 0) kit::SetTimer(GetHWND(), kCloseTimer, static_cast<UINT>(duration_ms_));
}

LRESULT Toast::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kCloseTimer) {
    kit::KillTimer(GetHWND(), kCloseTimer);
    Close();
    return 0;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

}  // namespace nim_comp
