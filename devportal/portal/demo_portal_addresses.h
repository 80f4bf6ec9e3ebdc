#pragma once
// The addresses of the demo portal's pages that the program opens: the page of each browser tab (by the tab's
// index), the software pages that a "-download" start and a promotion open, and the results of the search box.

#include <string>
#include <vector>

namespace devportal {

struct DemoPortalPage {
  int tab;           // the tab index; -1 for a software page
  std::string path;  // below the portal host
};

inline const std::vector<DemoPortalPage>& DemoPortalPages() {
  static const std::vector<DemoPortalPage> pages = {
      {0, "/chengchuanguanjia/"},
      {1, "/chengchuanguanjiagame/"},
      {2, "/chengchuanguanjiaoffice/"},
      {3, "/chengchuanguanjia/cate24981.html"},
      {4, "/chengchuanguanjia/pdf.html"},
      {5, "/chengchuanguanjia/ppt.html"},
      {6, "/chengchuanguanjia/upgrade.html"},
      {6, "/chengchuanguanjia/upgrade.html?autoupdate=1"},
      {9, "/chengchuanguanjiabibei/"},
      {-1, "/chengchuanguanjia/2101.html?install"},
      {-1, "/chengchuanguanjia/2102.html?ad"},
      {-1, "/chengchuanguanjia/2103.html?install"},
      {-1, "/chengchuanguanjia/2104.html?ad"},
      {-1, "/chengchuanguanjia/search.jhtml?keyword=%E6%BC%94%E7%A4%BA"},
  };
  return pages;
}

}  // namespace devportal
