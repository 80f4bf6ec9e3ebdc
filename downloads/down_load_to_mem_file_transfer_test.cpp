// The memory sink under a real transfer: the devportal over TLS.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_routes.h"
#include "downloads/down_load_to_mem_file.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"

namespace {

using devportal::TestPattern;

TEST(DownLoadToMemFileTransfer, AMemorySinkReceivesExactlyTheBytesSentUpToItsCap) {
  ASSERT_TRUE(CurlGlobalInit());
  devportal::PortalServer portal(devportal::LoopbackOptions());
  ASSERT_TRUE(portal.Start());
  struct Case {
    size_t cap;
    int result;
  };
  // The route sends 70000 bytes. A cap of 70000 takes them all, while a cap of 69999 makes the
  // sink refuse a block, which the client returns as CURLE_WRITE_ERROR.
  const Case cases[] = {
      {CDownLoadToMemFile::kDefaultMaxBytes, 0},
      {70000, 0},
      {69999, CURLE_WRITE_ERROR},
  };
  for (const Case& c : cases) {
    std::string fetched;
    CDownLoadToMemFile sink(&fetched, c.cap);
    CHttpClient client;
    client.kind = HttpRequestKind::Download;
    client.url = portal.TlsUrl("/test/chunked?n=70000");
    // TLS is checked against the devportal's own CA file instead of the default settings.
    client.useTlsDefaults = false;
    client.caBundlePath = devportal::CertificateFile("ca.pem").string();
    client.connectTimeout = 10;
    client.totalTimeout = 30;
    client.headers.Append("Content-Type: application/octet-stream");
    client.sink = &sink;
    EXPECT_EQ(client.Perform(), c.result) << c.cap;
    if (c.result == 0) {
      EXPECT_EQ(fetched, TestPattern(0, 70000)) << c.cap;
    } else {
      // A refused block is dropped whole, so what was kept is an unbroken prefix of the pattern
      // within the cap.
      EXPECT_LE(fetched.size(), c.cap);
      EXPECT_EQ(fetched, TestPattern(0, fetched.size())) << "a refused block was kept in part";
    }
  }
}

}  // namespace
