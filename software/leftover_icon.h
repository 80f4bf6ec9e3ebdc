#pragma once
// The icon of a leftover entry, fetched into the leftover icon folder when it is missing: the scan's fetchIcon
// for the running program (leftover_scan.h). The download is queued on the icon cache's worker and this returns
// at once; the entry keeps its local path, and the row shows the picture once the file exists.

#include <string>

// "https://<image host>/chengchuanguanjia/softicon48/<id>.png"
std::wstring LeftoverIconAddress(int softId);
void FetchLeftoverIcon(int softId, const std::wstring& iconFolder);
