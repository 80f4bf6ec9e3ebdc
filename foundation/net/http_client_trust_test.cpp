/*
 * Checks which CA bundle a CHttpClient trusts for TLS, through the CaBundle product setting. Each
 * case overrides the setting, builds a fresh client and fetches 16 bytes over TLS from a loopback
 * portal server that is started per test. A bundle that resolves to an existing file must make the
 * request succeed with the test pattern. A missing or empty setting must leave the client on its
 * TLS defaults, so the portal's certificate is rejected. TearDown clears the overrides and deletes
 * the bundle copy that SetUp placed beside the test executable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_routes.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"
#include "platform/fs/path_map.h"

namespace {

namespace fs = std::filesystem;
using foundation::ProductSetting;

class HttpClientTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CurlGlobalInit());
    devportal::ServerOptions options = devportal::LoopbackOptions();
    // The test reaches the portal only through TlsUrl, so the plain listener gets port -1.
    options.plainPort = -1;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    ASSERT_TRUE(portal_->Start());
    // The random suffix keeps the bundle copies of concurrent test runs in the same folder from
    // colliding.
    besideExecutable_ = fs::read_symlink("/proc/self/exe").parent_path() /
                        ("trust-test-" + std::to_string(std::random_device{}()) + ".pem");
    fs::copy_file(devportal::CertificateFile("ca.pem"), besideExecutable_);
  }
  void TearDown() override {
    // Overrides are process-wide; clearing them keeps the CaBundle value from leaking into later
    // tests.
    foundation::ClearProductSettingOverrides();
    fs::remove(besideExecutable_);
  }

  std::unique_ptr<devportal::PortalServer> portal_;
  fs::path besideExecutable_;
};

TEST_F(HttpClientTrustTest, TheConfiguredBundleReplacesTheSystemStoreWhenItExists) {
  const fs::path absolute = devportal::CertificateFile("ca.pem");
  struct Case {
    std::wstring setting;
    bool trusted;
  };
  const Case cases[] = {
      {absolute.wstring(), true},
      {platform::fs::FromHostPath(absolute.string()), true},  // the program's own form, "Z:\\..."
      {besideExecutable_.filename().wstring(), true},  // a plain name sits beside the executable
      {L"missing-bundle.pem", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    foundation::SetProductSettingOverride(ProductSetting::CaBundle, c.setting);
    CHttpClient client;
    // A client that found the configured bundle stops using TLS defaults, so this flag is the
    // inverse of the expected trust.
    EXPECT_EQ(client.useTlsDefaults, !c.trusted);
    client.kind = HttpRequestKind::Get;
    client.url = portal_->TlsUrl("/test/bytes?n=16");
    client.totalTimeout = 30;
    EXPECT_EQ(client.Perform(), c.trusted ? 0 : 60);
    EXPECT_EQ(client.response, c.trusted ? devportal::TestPattern(0, 16) : "");
  }
}

}  // namespace
