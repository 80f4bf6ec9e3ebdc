#pragma once
// The main window's pages. Each tab of the left column has a page code; most pages are catalogue pages of the
// portal shown in the browser, two are native boxes of the window (the uninstall page and the clean page).
//
//   tab  code  option            address on the portal host (https; the host is a product setting)
//   0    1100  opt_recommend     /chengchuanguanjia/ (the portal root)
//   1    1200  opt_game          /chengchuanguanjiagame/
//   2    1300  opt_office        /chengchuanguanjiaoffice/
//   3    1400  opt_all           /chengchuanguanjia/cate24981.html
//   4    1500  opt_pdf_convert   /chengchuanguanjia/pdf.html
//   5    1600  opt_ppt           /chengchuanguanjia/ppt.html
//   6    1700  opt_update        /chengchuanguanjia/upgrade.html, "?autoupdate=1" while a "-page" value is pending
//   7    1800  opt_uninstall     the native uninstall page
//   8    1900  opt_clean         the native clean page (no address)
//   9    2000  opt_necessary     /chengchuanguanjiabibei/
//
// Every portal page loads over https, the "necessary software" page too: pages may call the program, and only
// https pages of the portal host may.

#include <optional>
#include <string>

inline constexpr int kPageRecommend = 1100;
inline constexpr int kPageGame = 1200;
inline constexpr int kPageOffice = 1300;
inline constexpr int kPageAll = 1400;
inline constexpr int kPagePdfConvert = 1500;
inline constexpr int kPagePpt = 1600;
inline constexpr int kPageUpdate = 1700;
inline constexpr int kPageUninstall = 1800;
inline constexpr int kPageClean = 1900;
inline constexpr int kPageNecessary = 2000;

inline constexpr int kTabUninstall = 7;
inline constexpr int kTabClean = 8;

// The page code of a tab index; any other index serves as its own page code.
int PageCodeOfTab(int tab);
// The page code the page function "selecttab" means by its "id"; none for 7 and for ids outside 0..9.
std::optional<int> PageCodeOfSelectTabId(int id);
// The option of a page code; empty for the uninstall page and unknown codes (nothing is selected for them).
std::wstring OptionOfPageCode(int code);

// The address of a page code. True with an empty address for the clean page; false for codes outside the table
// (and for the uninstall page, which has no address either).
bool GetPageUrlOf(int code, bool pagePending, std::wstring& url);

// "https://<portal host>/": the portal's home page, which the menu's website item opens.
std::wstring PortalHomeUrl();
