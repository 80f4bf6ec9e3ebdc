/*
 * Builds a program's icon address from the configured image host and its id, then hands it, with
 * the id and target folder, to the icon download manager.
 */
#include "software/leftover_icon.h"

#include "downloads/q_download_icon_mgr.h"
#include "foundation/config/product_settings.h"

std::wstring LeftoverIconAddress(int softId) {
  return L"https://" + foundation::GetProductSetting(foundation::ProductSetting::ImageHost) +
         L"/chengchuanguanjia/softicon48/" + std::to_wstring(softId) + L".png";
}

void FetchLeftoverIcon(int softId, const std::wstring& iconFolder) {
  QDownloadIconMgr::GetInstance().DownloadIconToDir(LeftoverIconAddress(softId), softId, iconFolder);
}
