/*
 * Saves the update list text as JSON at a fixed path under the program folder when the count is at
 * least 1; otherwise it may replace the saved file with an empty document.
 */
#include "software/update_list_file.h"

#include "foundation/config/product_settings.h"
#include "foundation/vqjson/vqjson.h"

namespace software {

std::wstring UpdateListFilePath() { return foundation::GetProgramFolder() + L"data\\zedarov\\updatelist.dat"; }

void StoreUpdateListFile(int updateCount, const std::wstring& updateText) {
  const std::wstring path = UpdateListFilePath();
  if (updateCount >= 1) {
    VqJsonEx::Document list;
    if (list.Parse(updateText)) list.SaveFile(path);
    return;
  }
  VqJsonEx::Document earlier;
  if (earlier.LoadUtf8File(path)) VqJsonEx::Document().SaveFile(path);
}

}  // namespace software
