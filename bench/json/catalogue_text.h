#pragma once
// A catalogue-like reply as the server sends it: UTF-8 bytes of about 1 MB, 2 500 software records
// with Chinese names and descriptions, ids, versions, URLs and nested arrays. Deterministic.

#include <string>

namespace bench {

std::string MakeCatalogueText(int records = 2500);

}  // namespace bench
