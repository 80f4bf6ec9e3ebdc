// The web seed file answers byte ranges as the engine asks for them, and the torrent points the engine back at the
// server it came from.
#include "devportal/engine/web_seed_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devportal/engine/torrent_file.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"

namespace devportal {
namespace {

class WebSeedRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options = LoopbackOptions();
    // -1 keeps plain HTTP off; only the TLS URL is used here.
    options.plainPort = -1;
    server_ = std::make_unique<PortalServer>(options);
    server_->AddRoutes(RegisterWebSeedRoutes);
    ASSERT_TRUE(server_->Start());
  }

  std::unique_ptr<PortalServer> server_;
};

TEST_F(WebSeedRoutesTest, RangesOfTheFile) {
  const std::string& payload = WebSeedPayload();
  const std::string size = std::to_string(payload.size());
  struct Case {
    std::string range;
    long status;
    std::string body;
    std::string contentRange;
  } cases[] = {
      {"", 200, payload, ""},
      {"bytes=16384-32767", 206, payload.substr(16384, 16384), "bytes 16384-32767/" + size},
      {"bytes=98304-", 206, payload.substr(98304), "bytes 98304-" + std::to_string(payload.size() - 1) + "/" + size},
      {"bytes=" + size + "-", 416, "", "bytes */" + size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const FetchedAnswer answer =
        Fetch(server_->TlsUrl(kWebSeedFilePath), c.range.empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{"Range: " + c.range});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.body == c.body) << answer.body.size() << " bytes instead of " << c.body.size();
    EXPECT_EQ(answer.Header("Content-Range"), c.contentRange);
  }
}

TEST_F(WebSeedRoutesTest, TheTorrentSeedsFromTheServerItCameFrom) {
  const FetchedAnswer answer = Fetch(server_->TlsUrl(kWebSeedTorrentPath));
  ASSERT_EQ(answer.status, 200);
  const std::string seed = server_->TlsUrl(kWebSeedFilePath);
  // A bencoded url-list holding one string: its length, a colon, the URL, then "e" closing the
  // list.
  EXPECT_NE(answer.body.find("8:url-listl" + std::to_string(seed.size()) + ":" + seed + "e"), std::string::npos)
      << answer.body.substr(answer.body.size() - 80);
  // TlsUrl("") is the origin alone, the same scheme and host the request came by.
  EXPECT_EQ(answer.body, MakeSingleFileTorrent(WebSeedTorrentSpec(server_->TlsUrl(""))));
}

}  // namespace
}  // namespace devportal
