/*
 * Fills the About window's labels once its skin is loaded and opens portal pages for the link
 * buttons. InitWindow finds the labels by name, sets the version text and product name, and
 * attaches one click handler to the root. Clicks on child controls bubble up to OnClick, which
 * maps the sender's name through LinkOf and hands any address to the shell.
 */
#include "shell/about_form.h"

#include "foundation/config/product_settings.h"
#include "kit/ui/box.h"
#include "kit/ui/label.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "service/client_service.h"

namespace {

constexpr wchar_t kProductName[] = L"澄川软件管家";
constexpr wchar_t kVersionPrefix[] = L"version\uFF1A";

// Read at each click, so the address follows the current product setting.
std::wstring PortalRoot() {
  return L"https://" + foundation::GetProductSetting(foundation::ProductSetting::PortalHost) + L"/";
}

}  // namespace

std::wstring AboutForm::LinkOf(const std::wstring& control_name) {
  if (control_name == L"btn_website") return PortalRoot();
  if (control_name == L"btn_user") return PortalRoot() + L"chengchuanguanjia/userlicense.html";
  if (control_name == L"btn_privacy") return PortalRoot() + L"chengchuanguanjia/privacypolicy.html";
  return {};
}

void AboutForm::InitWindow() {
  version_ = dynamic_cast<ui::Label*>(FindControl(L"version"));
  soft_name_ = dynamic_cast<ui::Label*>(FindControl(L"soft_name"));
  // A skin without the labels still gives a window that opens and closes.
  if (version_) {
    version_->SetText(kVersionPrefix +
                      platform::text::AnsiToWide(service::CClientService::Instance().VersionShow()));
  }
  if (soft_name_) soft_name_->SetText(kProductName);
  // Clicks on child controls bubble to the root, so one handler serves every button.
  if (auto* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
}

bool AboutForm::OnClick(const ui::EventArgs& event) {
  if (!event.pSender) return true;
  // Other controls give an empty link and open nothing.
  const std::wstring link = LinkOf(event.pSender->GetName());
  // Nothing to do about an opener that fails: the user can click again.
  if (!link.empty()) platform::ShellExecute(L"open", link, L"", L"", platform::SW_SHOWNORMAL);
  return true;
}
