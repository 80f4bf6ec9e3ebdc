// The avoid list fetched from the devportal over TLS.
#include "software/avoid_update_config_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devportal/catalogue/avoid_list_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "platform/text/text.h"

namespace {

using devportal::PlannedCatalogueReply;
using foundation::ProductSetting;

// One loopback portal serves the whole suite, and each test points the product settings at it.
class AvoidUpdateConfigMgrTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CurlGlobalInit());
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterAvoidListRoutes);
    ASSERT_TRUE(portal_->Start());
  }
  static void TearDownTestSuite() { portal_.reset(); }
  void SetUp() override {
    // Request counts are per test; BodyOfTheFetchDecidesTheSet also clears them before each case.
    devportal::ClearAvoidListRequests();
    foundation::SetProductSettingOverride(
        ProductSetting::PortalHost, platform::text::Utf8ToWide("127.0.0.1:" + std::to_string(portal_->TlsPort())));
    // With the test CA bundle, the loopback certificate verifies; UntrustedPortalIsNoList runs
    // without this override.
    foundation::SetProductSettingOverride(ProductSetting::CaBundle, devportal::CertificateFile("ca.pem").wstring());
  }
  void TearDown() override { foundation::ClearProductSettingOverrides(); }

  static std::unique_ptr<devportal::PortalServer> portal_;
};

std::unique_ptr<devportal::PortalServer> AvoidUpdateConfigMgrTest::portal_;

// The second Load returns true from loaded_ without a new request, so the portal counts exactly
// one.
TEST_F(AvoidUpdateConfigMgrTest, PortalFileIsFetchedOnce) {
  CAvoidUpdateConfigMgr avoid;
  ASSERT_TRUE(avoid.Load());
  EXPECT_TRUE(avoid.IsAvoided(1005));
  EXPECT_TRUE(avoid.IsAvoided(1012));
  EXPECT_FALSE(avoid.IsAvoided(1001));
  EXPECT_TRUE(avoid.Load());
  EXPECT_EQ(devportal::AvoidListRequests(), 1);
}

TEST_F(AvoidUpdateConfigMgrTest, BodyOfTheFetchDecidesTheSet) {
  struct Case {
    const char* what;
    std::vector<PlannedCatalogueReply> replies;
    std::vector<bool> loads;  // one Load per entry
    std::vector<int> avoided;
    std::vector<int> notAvoided;
    int requests;
  };
  // kMaxFileBytes blanks plus the surrounding JSON make a body over the cap, so that fetch fails.
  const std::string big = "{\"ids\":[" + std::string(CAvoidUpdateConfigMgr::kMaxFileBytes, ' ') + "1]}";
  // In the first case, 4294967301 wraps to 5, -3 survives the round trip, 0 is dropped, the
  // duplicate 9 is stored once, and neither "7" nor 7.5 adds 7. In the cases with two replies, the
  // first Load fails and the second reply yields a list that holds 1005.
  const Case cases[] = {
      {"ids of every kind",
       {{200, R"({"ids":[0,"7",7.5,4294967301,-3,9,9]})"}},
       {true},
       {5, -3, 9},
       {0, 7},
       1},
      {"ids as an object", {{200, R"({"ids":{"a":11,"b":12}})"}}, {true}, {11, 12}, {}, 1},
      {"not JSON still counts as loaded", {{200, "<html>"}}, {true, true}, {}, {1005}, 1},
      {"cut short", {{200, R"({"ids":[31,32)"}}, {true}, {}, {31}, 1},
      {"a failure is fetched again", {{404, "gone"}, {0, ""}}, {false, true}, {1005}, {}, 2},
      {"a server error is no list", {{500, R"({"ids":[41]})"}}, {false}, {}, {41}, 1},
      {"larger than any avoid list", {{200, big}, {0, ""}}, {false, true}, {1005}, {1}, 2},
  };
  for (const Case& c : cases) {
    devportal::ClearAvoidListRequests();
    devportal::PlanAvoidListReplies(c.replies);
    // A new manager per case, so loaded_ starts false and the set starts empty.
    CAvoidUpdateConfigMgr avoid;
    // Each entry in loads is one call to Load, checked in order against the planned replies.
    for (bool loads : c.loads) EXPECT_EQ(avoid.Load(), loads) << c.what;
    for (int id : c.avoided) EXPECT_TRUE(avoid.IsAvoided(id)) << c.what << " " << id;
    for (int id : c.notAvoided) EXPECT_FALSE(avoid.IsAvoided(id)) << c.what << " " << id;
    EXPECT_EQ(devportal::AvoidListRequests(), c.requests) << c.what;
  }
}

TEST_F(AvoidUpdateConfigMgrTest, UntrustedPortalIsNoList) {
  // Clearing every override drops the CA bundle, so the loopback certificate does not verify and
  // Load fails.
  foundation::ClearProductSettingOverrides();
  foundation::SetProductSettingOverride(
      ProductSetting::PortalHost, platform::text::Utf8ToWide("127.0.0.1:" + std::to_string(portal_->TlsPort())));
  CAvoidUpdateConfigMgr avoid;
  EXPECT_FALSE(avoid.Load());
  EXPECT_FALSE(avoid.IsLoaded());
}

// Readers on other threads see the set before or after a fill, never one half built.
TEST_F(AvoidUpdateConfigMgrTest, ReadersNeverSeeAHalfBuiltSet) {
  // Ids 1 to 5000, written in ascending order.
  std::string ids = "{\"ids\":[";
  for (int i = 1; i < 5000; ++i) ids += std::to_string(i) + ",";
  ids += "5000]}";
  int torn = 0;
  for (int round = 0; round < 20; ++round) {
    CAvoidUpdateConfigMgr avoid;
    std::atomic<bool> done{false};
    // The reader polls on its own thread while Parse fills the set on this one.
    std::thread reader([&] {
      while (!done) {
        // Ids go in in ascending order: the first without the last is a set caught while being built.
        if (avoid.IsAvoided(1) && !avoid.IsAvoided(5000)) ++torn;
      }
    });
    avoid.Parse(ids);
    done = true;
    reader.join();
    // Whatever the reader saw, the set after Parse holds every id.
    EXPECT_TRUE(avoid.IsAvoided(2500));
  }
  // Summed over all 20 rounds, a single torn read fails the test.
  EXPECT_EQ(torn, 0);
}

}  // namespace
