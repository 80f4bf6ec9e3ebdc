#include "shell/page_codes.h"

#include <array>

#include "foundation/config/product_settings.h"

namespace {

struct PageEntry {
  int code;
  const wchar_t* option;
  const wchar_t* path;  // null: a native page
};

// In tab order.
constexpr std::array<PageEntry, 10> kPages{{
    {kPageRecommend, L"opt_recommend", L"/chengchuanguanjia/"},
    {kPageGame, L"opt_game", L"/chengchuanguanjiagame/"},
    {kPageOffice, L"opt_office", L"/chengchuanguanjiaoffice/"},
    {kPageAll, L"opt_all", L"/chengchuanguanjia/cate24981.html"},
    {kPagePdfConvert, L"opt_pdf_convert", L"/chengchuanguanjia/pdf.html"},
    {kPagePpt, L"opt_ppt", L"/chengchuanguanjia/ppt.html"},
    {kPageUpdate, L"opt_update", L"/chengchuanguanjia/upgrade.html"},
    {kPageUninstall, nullptr, nullptr},
    {kPageClean, L"opt_clean", nullptr},
    {kPageNecessary, L"opt_necessary", L"/chengchuanguanjiabibei/"},
}};

const PageEntry* FindPage(int code) {
  for (const PageEntry& entry : kPages) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

std::wstring PortalOrigin() {
  return L"https://" + foundation::GetProductSetting(foundation::ProductSetting::PortalHost);
}

}  // namespace

int PageCodeOfTab(int tab) {
  if (tab < 0 || tab >= static_cast<int>(kPages.size())) return tab;
  return kPages[static_cast<std::size_t>(tab)].code;
}

std::optional<int> PageCodeOfSelectTabId(int id) {
  if (id < 0 || id >= static_cast<int>(kPages.size()) || id == kTabUninstall) return std::nullopt;
  return kPages[static_cast<std::size_t>(id)].code;
}

std::wstring OptionOfPageCode(int code) {
  const PageEntry* entry = FindPage(code);
  return entry && entry->option ? entry->option : L"";
}

bool GetPageUrlOf(int code, bool pagePending, std::wstring& url) {
  url.clear();
  const PageEntry* entry = FindPage(code);
  if (!entry || code == kPageUninstall) return false;
  if (!entry->path) return true;
  url = PortalOrigin() + entry->path;
  if (code == kPageUpdate && pagePending) url += L"?autoupdate=1";
  return true;
}

std::wstring PortalHomeUrl() { return PortalOrigin() + L"/"; }
