#include "foundation/net/curl_global.h"

#include <curl/curl.h>

bool CurlGlobalInit() {
  // curl_global_init is not thread-safe itself; a function-local static runs it exactly once.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code == CURLE_OK;
}
