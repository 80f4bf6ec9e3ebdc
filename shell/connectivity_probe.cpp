#include "shell/connectivity_probe.h"

#include "foundation/net/http_client.h"
#include "platform/text/text.h"

bool ProbeConnectivity(const std::wstring& url) {
  CHttpClient client;
  client.kind = HttpRequestKind::Head;
  client.url = platform::text::WideToUtf8(url);
  client.connectTimeout = 3;
  client.totalTimeout = 10;
  client.maxResponseBytes = 64 * 1024;
  const int result = client.Perform();
  // 0 is a 200; libcurl's own failure codes are all below 100, HTTP statuses from 100 up.
  return result == 0 || (result >= 100 && result < 400);
}
