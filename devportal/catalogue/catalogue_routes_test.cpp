// The devportal's catalogue refuses what the program would never send, so client faults show up as failures.
#include "devportal/catalogue/catalogue_routes.h"

#include <gtest/gtest.h>

#include <jsoncpp/json/reader.h>

#include <sstream>
#include <string>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_post.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"

namespace devportal {
namespace {

// Each test starts a fresh portal that carries only the catalogue routes.
class CatalogueRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CurlGlobalInit());
    // The record of calls is process-wide, so it is cleared before the server starts to keep
    // earlier tests' calls out.
    ClearCatalogueCalls();
    ServerOptions options = LoopbackOptions();
    options.plainPort = -1;
    server_ = std::make_unique<PortalServer>(options);
    // Routes are added before Start, so they are in place when the first request arrives.
    server_->AddRoutes(RegisterCatalogueRoutes);
    ASSERT_TRUE(server_->Start());
  }

  // The status of a POST; `response` gets the body of a 200 answer.
  int Post(const std::string& target, const std::string& contentType, const std::string& body,
           std::string* response = nullptr) {
    return PostToPortal(*server_, target, contentType, body, response);
  }

  // Owned by the fixture, so the server is destroyed when each test ends.
  std::unique_ptr<PortalServer> server_;
};

constexpr const char* kJson = "application/json";
const std::string kSoftInfo = "/halvoDown/GetSoftInfo.jhtml";
const std::string kSearch = "/halvoDown/GetSoftSearchItems.jhtml";
const std::string kReport = "/halvoDown/reportGuanjiaSoftError.jhtml";
// Nested(2) gives "[[]]". With depth 1001, a body passes the nesting limit noted in the cases
// below.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A softList entry with all five texts; the raw string's "\\X" reaches the JSON parser as an
// escaped backslash followed by X.
const std::string kEntry =
    R"({"displayIcon":"","displayName":"钉钉","displayVersion":"7","installLocation":"","reg":"HKEY_CURRENT_USER\\X"})";

TEST_F(CatalogueRoutesTest, RequestsAreCheckedBeforeTheyAreAnswered) {
  struct Case {
    const char* what;
    std::string target;
    std::string contentType;
    std::string body;
    int status;
  };
  // All cases go in order to one server, so the last case shows the server still answers after the
  // deeply nested bodies. The first two pairs of rows differ only in the one detail their names
  // give, which isolates each rule: a charset parameter is accepted, while an empty or text
  // content type is refused.
  const Case cases[] = {
      {"soft info", kSoftInfo, kJson, R"({"servid":"u","softList":[)" + kEntry + R"(],"version":"halvo"})", 200},
      {"soft info, empty batch", kSoftInfo, kJson, R"({"servid":"u","version":"halvo"})", 200},
      {"soft info with charset", kSoftInfo, "application/json; charset=utf-8", R"({"servid":"u","version":"halvo"})",
       200},
      {"form content type", kSoftInfo, "", R"({"servid":"u","version":"halvo"})", 400},
      {"text content type", kSoftInfo, "text/plain", R"({"servid":"u","version":"halvo"})", 400},
      {"not JSON", kSoftInfo, kJson, "servid=u&version=halvo", 400},
      {"trailing text", kSoftInfo, kJson, R"({"servid":"u","version":"halvo"} x)", 400},
      {"other version", kSoftInfo, kJson, R"({"servid":"u","version":"2"})", 400},
      {"empty servid", kSoftInfo, kJson, R"({"servid":"","version":"halvo"})", 400},
      {"extra member", kSoftInfo, kJson, R"({"servid":"u","version":"halvo","page":1})", 400},
      {"list as object", kSoftInfo, kJson, R"({"servid":"u","softList":{"a":)" + kEntry + R"(},"version":"halvo"})",
       400},
      {"entry lacks a text", kSoftInfo, kJson, R"({"servid":"u","softList":[{"reg":"x"}],"version":"halvo"})", 400},
      {"query fields", kSoftInfo + "?debug=1", kJson, R"({"servid":"u","version":"halvo"})", 400},
      {"search", kSearch + "?keyword=qq&pageSize=6&pageNo=1", kJson, "", 200},
      {"search with a body", kSearch + "?keyword=qq&pageSize=6&pageNo=1", kJson, "{}", 400},
      {"search without page", kSearch + "?keyword=qq&pageSize=6", kJson, "", 400},
      {"search with a second keyword", kSearch + "?keyword=qq&keyword=x&pageSize=6&pageNo=1", kJson, "", 400},
      {"search with an extra field", kSearch + "?keyword=qq&pageSize=6&pageNo=1&x=1", kJson, "", 400},
      {"search page 0", kSearch + "?keyword=qq&pageSize=6&pageNo=0", kJson, "", 400},
      {"empty report", kReport, kJson, "", 200},
      {"report", kReport, kJson, R"({"report":[{"msg":"no main file","softId":7}]})", 200},
      {"report id as text", kReport, kJson, R"({"report":[{"msg":"no main file","softId":"7"}]})", 400},
      {"report item with more", kReport, kJson, R"({"report":[{"msg":"m","softId":7,"x":1}]})", 400},
      // jsoncpp throws past 1000 levels; the body is malformed like any other, and the server answers on.
      {"soft info nested too deep", kSoftInfo, kJson, R"({"servid":)" + Nested(1001) + "}", 400},
      {"report nested too deep", kReport, kJson, Nested(1001), 400},
      {"soft info after a deep one", kSoftInfo, kJson, R"({"servid":"u","version":"halvo"})", 200},
  };
  // No response buffer is passed, since only the status is checked; the case name labels any
  // failure.
  for (const Case& c : cases) {
    EXPECT_EQ(Post(c.target, c.contentType, c.body), c.status) << c.what;
  }
}

// With pageSize 6 and 15 hits, page 1 holds hits 1 to 6, page 3 holds hits 13 to 15, and page 4 is
// past the end. Page 4 still reports totalCount 15 with an empty list. "keyword=+" decodes to a
// single blank, which has no words, so it finds nothing.
TEST_F(CatalogueRoutesTest, PagesOfTheSearch) {
  struct Case {
    std::string query;
    int totalCount;
    std::string softids;
  };
  // The twelve well-known records and three of the demo programs have a file name ending in ".exe".
  const Case cases[] = {
      {"keyword=exe&pageSize=6&pageNo=1", 15, "1001,1002,1003,1004,1005,1006,"},
      {"keyword=exe&pageSize=6&pageNo=3", 15, "2101,2102,2104,"},
      {"keyword=exe&pageSize=6&pageNo=4", 15, ""},
      {"keyword=+&pageSize=5&pageNo=1", 0, ""},
  };
  for (const Case& c : cases) {
    std::string reply;
    // ASSERT ends the test at the first non-200, since the parsing below would then fail on a body
    // that is not JSON.
    ASSERT_EQ(Post(kSearch + "?" + c.query, kJson, "", &reply), 200) << c.query;
    Json::Value root;
    std::istringstream in(reply);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << reply;
    EXPECT_EQ(root["totalCount"].asInt(), c.totalCount);
    std::string softids;
    // Each id is followed by a comma, so an empty page compares equal to "".
    for (const Json::Value& hit : root["softwares"]) softids += std::to_string(hit["softid"].asInt()) + ",";
    EXPECT_EQ(softids, c.softids) << c.query;
  }
}

}  // namespace
}  // namespace devportal
