// CefForm: tabs, page codes, the page history and the browser's load events.
#include <string>

#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/option.h"
#include "shell/cef_form.h"
#include "shell/cef_native_control.h"
#include "shell/page_codes.h"

namespace {

// Background-image attributes for the loading picture. SetLoadingFrame appends the source
// rectangle and the closing quote.
constexpr wchar_t kLoadingPicture[] = L"file='./skin/images/img_loading.png' sourcescale='true' source='";
// The frames lie side by side in one picture, each 230 by 280, nine in all.
constexpr int kLoadingFrameWidth = 230;
constexpr int kLoadingFrameHeight = 280;
constexpr int kLoadingFrames = 9;

// Skips controls that are null, so panels the layout lacks are simply not shown.
void Show(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

}  // namespace

std::wstring CefForm::MainFrameUrl() const {
  std::wstring url;
  GetMainFrameUrl(url);
  return url;
}

// The document the browser shows now: a load only asked for or still waiting for its answer has not replaced it, and
// one whose pictures are still on their way has (its page is what Back returns to).
bool CefForm::GetMainFrameUrl(std::wstring& url) const {
  url.clear();
  if (!HasMainFrame()) return false;
  url = cef_control_->GetCommittedURL();
  return true;
}

// True only when the control, its browser and the browser's main frame all exist.
bool CefForm::HasMainFrame() const {
  return cef_control_ && cef_control_->GetBrowser() && cef_control_->GetBrowser()->GetMainFrame();
}

// GetURL gives the address being loaded, where GetMainFrameUrl gives the committed one. It is
// empty without a main frame.
std::wstring CefForm::LoadingUrl() const { return HasMainFrame() ? std::wstring(cef_control_->GetURL()) : L""; }

// Each new load clears reloaded_after_crash_.
void CefForm::LoadInBrowser(const std::wstring& url) {
  if (!cef_control_) return;
  reloaded_after_crash_ = false;
  cef_control_->LoadURL(url);
}

// Tells GetPageUrlOf whether a page named by SwitchToPageByName is still pending.
bool CefForm::GetPageUrl(int code, std::wstring& url) const { return GetPageUrlOf(code, !pending_page_.empty(), url); }

bool CefForm::IsShowingPageHome(int code) const {
  return IsShowingPageHome(code, MainFrameUrl());
}

// False without a browser or without an address for the code. Otherwise it compares the exact
// strings, with no normalising.
bool CefForm::IsShowingPageHome(int code, const std::wstring& shown_url) const {
  if (!cef_control_ || !cef_control_->GetBrowser()) return false;
  std::wstring home;
  if (!GetPageUrl(code, home)) return false;
  return shown_url == home;
}

void CefForm::ShowWebPageBoxes() {
  Show(main_uninstall_, false);
  Show(main_clean_, false);
  Show(main_head_box_, true);
  Show(main_uninstall_head_box_, false);
}

// The uninstall and clean tabs show their native panels, hide the browser and load nothing. Tabs 0
// to 9 start their page's address at once and keep it in loading, so LoadPageAfter does not ask
// for it a second time.
void CefForm::SelectTab(int tab) {
  const int code = PageCodeOfTab(tab);
  std::wstring loading;
  if (tab == kTabUninstall) {
    Show(vbox_loading_, false);
    Show(cef_control_, false);
    Show(main_uninstall_, true);
    Show(main_clean_, false);
    Show(main_head_box_, false);
    Show(main_uninstall_head_box_, true);
  } else if (tab == kTabClean) {
    Show(vbox_loading_, false);
    Show(cef_control_, false);
    Show(main_uninstall_, false);
    Show(main_clean_, true);
    Show(main_head_box_, true);
    Show(main_uninstall_head_box_, false);
  } else {
    if (tab >= 0 && tab <= 9 && GetPageUrl(code, loading)) LoadInBrowser(loading);
    ShowWebPageBoxes();
  }
  LoadPageAfter(code, L"", loading);
  current_page_code_ = code;
  // pending_page_ is cleared only after LoadPageAfter, so GetPageUrl still sees the pending state
  // during the switch.
  pending_page_.clear();
}

bool CefForm::LoadPage(int code, const std::wstring& url) { return LoadPageAfter(code, url, L""); }

// The page left goes into the history as the browser shows it. Before the first document nothing is shown, and
// nothing is left.
void CefForm::PushShownPage() {
  std::wstring shown;
  if (GetMainFrameUrl(shown) && !shown.empty()) PushPageHistory(current_page_code_, shown);
}

bool CefForm::LoadPageAfter(int code, const std::wstring& url, const std::wstring& already_loading) {
  // Already on this page's home with no address given: nothing changes and the call returns false.
  if (code == current_page_code_ && url.empty() && IsShowingPageHome(code)) return false;
  // The uninstall page is native. The shown page goes into the history, the option is selected and
  // nothing loads.
  if (code == kPageUninstall) {
    PushShownPage();
    SelectOptionForPage(kPageUninstall);
    current_page_code_ = kPageUninstall;
    return false;
  }
  // Leaving the uninstall page ignores a given address and loads the page's home. It pushes
  // nothing, since no browser page was shown.
  std::wstring target = current_page_code_ == kPageUninstall ? L"" : url;
  if (current_page_code_ != kPageUninstall) PushShownPage();
  current_page_code_ = code;
  SelectOptionForPage(code);
  // If no address is found, target stays empty, nothing loads and the call still returns true.
  if (target.empty()) GetPageUrl(code, target);
  // The tab switch has just asked for this very address: asking again would only restart the same load.
  if (!target.empty() && target != already_loading) LoadInBrowser(target);
  return true;
}

void CefForm::SelectOptionForPage(int code) {
  current_page_code_ = code;
  const std::wstring option_name = OptionOfPageCode(code);
  if (option_name.empty()) return;
  if (auto* option = dynamic_cast<ui::Option*>(FindControl(option_name))) option->Selected(true, true);
}

bool CefForm::PushPageHistory(int code, const std::wstring& url) { return page_history_.Push(code, url); }

bool CefForm::ClearPageHistory() {
  page_history_.Clear();
  return true;
}

// At a load start: the address now loading is the page the browser goes back to.
bool CefForm::GoBack() {
  std::optional<PageHistoryEntry> last = page_history_.Last();
  if (!last) return false;
  const std::wstring loading = LoadingUrl();
  if (loading.empty() || loading != last->url) return false;
  page_history_.DropLast();
  if (last->code != current_page_code_) SelectOptionForPage(last->code);
  return true;
}

// Names other than the three below do nothing and leave pending_page_ as it is.
void CefForm::SwitchToPageByName() {
  if (pending_page_.empty()) return;
  auto select = [this](const wchar_t* option_name) {
    if (auto* option = dynamic_cast<ui::Option*>(FindControl(option_name))) option->Selected(true, true);
  };
  if (pending_page_ == L"uninstall") {
    select(L"opt_uninstall");
    SelectTab(kTabUninstall);
  } else if (pending_page_ == L"update") {
    select(L"opt_update");
    SelectTab(6);
  } else if (pending_page_ == L"zqrclean_desk") {
    select(L"opt_clean");
    // SelectTab clears pending_page_, so the name is set again after it.
    SelectTab(kTabClean);
    // The clean button reads it to start the cleaner in its desktop mode.
    pending_page_ = L"zqrclean_desk";
  }
}

void CefForm::SetLoadingFrame(int frame) {
  if (!lbl_loading_) return;
  // Frame n takes the rectangle from (n - 1) * 230 to n * 230 across and 0 to 280 down. Frame 1
  // gives 0,0,230,280 and frame 9 gives 1840,0,2070,280.
  lbl_loading_->SetBkImage(kLoadingPicture + std::to_wstring(frame * kLoadingFrameWidth - kLoadingFrameWidth) +
                           L",0," + std::to_wstring(frame * kLoadingFrameWidth) + L"," +
                           std::to_wstring(kLoadingFrameHeight) + L"'");
}

void CefForm::OnLoadStart() {
  update_list_answered_.reset();
  SetLoadingFrame(1);
  loading_frame_ = 1;
  kit::KillTimer(GetHWND(), kLoadingTimer);
  // skip_loading_ holds for a single load: it shows the browser at once and then resets.
  if (skip_loading_) {
    Show(vbox_loading_, false);
    Show(cef_control_, true);
    skip_loading_ = false;
  } else {
    Show(vbox_loading_, true);
    Show(cef_control_, false);
    kit::SetTimer(GetHWND(), kLoadingTimer, kTimerMs);
  }
  const std::wstring loading = LoadingUrl();
  // A blank page hides the browser and shows the clean panel instead.
  if (loading == L"about:blank") {
    Show(cef_control_, false);
    Show(main_clean_, true);
  } else {
    Show(main_clean_, false);
  }
  if (current_page_code_ != kPageUninstall) GoBack();
  UpdateBackButton(loading);
}

void CefForm::UpdateBackButton(const std::wstring& loading) {
  if (!btn_back_) return;
  // On the recommend page's home the history is cleared and Back is disabled, whatever the
  // browser's own history says.
  if (current_page_code_ == kPageRecommend && IsShowingPageHome(kPageRecommend, loading)) {
    ClearPageHistory();
    btn_back_->SetEnabled(false);
    return;
  }
  if (!cef_control_ || !cef_control_->GetBrowser()) {
    btn_back_->SetEnabled(false);
    return;
  }
  // Back is enabled if the browser can go back, if the page history has entries, or if the current
  // page is not its home.
  btn_back_->SetEnabled(cef_control_->CanGoBack() || !page_history_.Empty() ||
                        !IsShowingPageHome(current_page_code_, loading));
}

void CefForm::OnLoadEnd() {
  kit::KillTimer(GetHWND(), kLoadingTimer);
  Show(vbox_loading_, false);
  if (current_page_code_ == kPageUninstall) {
    Show(main_uninstall_, true);
  } else if (current_page_code_ == kPageClean) {
    Show(cef_control_, false);
    Show(main_clean_, true);
  } else {
    Show(cef_control_, true);
  }
  // Switching here lets a page named before the first load take effect once a document has loaded.
  SwitchToPageByName();
  // The registration is repeated at every load end.
  RegisterJsFunction(L"ShowMessageBox", &CefForm::JsShowMessageBox);
}

void CefForm::OnTimer(UINT_PTR timer_id) {
  if (timer_id == kLoadingTimer) {
    SetLoadingFrame(loading_frame_);
    // Cycles through frames 1 to 9, then starts again at 1.
    loading_frame_ = loading_frame_ >= kLoadingFrames ? 1 : loading_frame_ + 1;
  } else if (timer_id == kSearchTimer) {
    kit::SendMessage(GetHWND(), WM_ZEDAROV_SHOW_SEARCH_LIST, 0, 0);
    // The search timer fires once: it is killed right after its first tick.
    kit::KillTimer(GetHWND(), kSearchTimer);
  }
}
