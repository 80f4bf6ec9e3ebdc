// The catalogue API client against the devportal's catalogue over TLS (trusting the devportal's test CA through the
// product setting, as the program does).
#include "service/webapi/web_api.h"

#include <gtest/gtest.h>
#include <jsoncpp/json/reader.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "platform/sysinfo/fake_sysfs.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace service {
namespace {

using devportal::CatalogueCall;
using devportal::PlannedCatalogueReply;
using foundation::ProductSetting;

// The identifier written to the fake ini; every posted batch must carry it as servid.
constexpr char kUuid[] = "dXEWQfo1APFTZXEO";
// Entries with this display name must appear neither in a post nor in the merged list.
constexpr wchar_t kOwnName[] = L"澄川软件管家";
// Display names the devportal's catalogue recognises.
const std::vector<std::wstring> kKnownNames = {L"微信", L"QQ音乐", L"腾讯QQ", L"网易云音乐", L"钉钉", L"迅雷"};

// A parse failure fails the running test but still returns, so later checks run against whatever
// root holds.
Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
  return root;
}

Json::Value ParseJson(const std::wstring& text) { return ParseJson(platform::text::WideToUtf8(text)); }

// Fields follow InstalledRegEntry's order: icon, display name, version, key path, install
// location. Each index gives its own key path; for example, 7 gives ...\Uninstall\App7 and version
// 1.7. Tests can therefore match posted and merged items to entries by reg.
InstalledRegEntry Entry(int index, const std::wstring& displayName) {
  const std::wstring number = std::to_wstring(index);
  return {L"C:\\Apps\\App" + number + L"\\app.exe,0", displayName, L"1." + number,
          L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App" + number,
          L"C:\\Apps\\App" + number + L"\\"};
}

// A missing key yields empty text and a null list yields no items.
std::vector<std::string> MemberTexts(const Json::Value& list, const char* key) {
  std::vector<std::string> texts;
  for (const Json::Value& item : list) texts.push_back(item[key].asString());
  return texts;
}

// One devportal, one program folder and one machine for the whole binary: the client object and its machine
// identifier are process-wide.
class WebApiTest : public ::testing::Test {
 protected:
  // Order matters here. Curl is initialised before any transfer. The ini holding the identifier is
  // written and loaded before any batch, because StartBatch reads it from the process-wide
  // service.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CurlGlobalInit());
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    sysfs_ = std::make_unique<platform::sysinfo::FakeSysfs>();
    sysfs_->AddDevice("pci0000:00/0000:00:19.0", "pci");
    sysfs_->AddAdapter({"eno1", 2, "00:1a:2b:3c:4d:5e", "0", "pci0000:00/0000:00:19.0"});
    vztest::WriteBytes(program_->ProgramHost("dozuvazave.ini"), std::string("[config]\r\nuuid=") + kUuid + "\r\n");
    CClientService::Instance().LoadIniSettings();
    ASSERT_EQ(CClientService::Instance().Uuid(), kUuid);

    // The tests reach the portal only through its TLS port.
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterCatalogueRoutes);
    ASSERT_TRUE(portal_->Start());
  }
  static void TearDownTestSuite() {
    portal_.reset();
    sysfs_.reset();
    program_.reset();
  }
  // Runs before every test because TearDown drops all overrides. It clears the recorded calls and
  // points the catalogue host and CA bundle at this portal again, undoing any test that switched
  // them.
  void SetUp() override {
    devportal::ClearCatalogueCalls();
    UseHost("127.0.0.1:" + std::to_string(portal_->TlsPort()));
    foundation::SetProductSettingOverride(ProductSetting::CaBundle,
                                          devportal::CertificateFile("ca.pem").wstring());
  }
  void TearDown() override { foundation::ClearProductSettingOverrides(); }

  static void UseHost(const std::string& host) {
    foundation::SetProductSettingOverride(ProductSetting::CatalogueApiHost, platform::text::Utf8ToWide(host));
  }
  // Used to build the expected logo and report addresses.
  static std::string Host() { return "127.0.0.1:" + std::to_string(portal_->TlsPort()); }

  static std::unique_ptr<vztest::FakeProgramFolder> program_;
  static std::unique_ptr<platform::sysinfo::FakeSysfs> sysfs_;
  static std::unique_ptr<devportal::PortalServer> portal_;
};

std::unique_ptr<vztest::FakeProgramFolder> WebApiTest::program_;
std::unique_ptr<platform::sysinfo::FakeSysfs> WebApiTest::sysfs_;
std::unique_ptr<devportal::PortalServer> WebApiTest::portal_;

TEST_F(WebApiTest, SearchSendsTheKeywordAsOneEncodedField) {
  struct Case {
    std::wstring keyword;
    std::string query;
    std::vector<int> softids;
  };
  // Spaces become '+' and non-ASCII bytes are percent-encoded. The params check shows the portal
  // decodes exactly one keyword, equal to the input, next to unchanged pageNo and pageSize.
  const Case cases[] = {
      {L"qq 音乐", "keyword=qq+%E9%9F%B3%E4%B9%90&pageSize=6&pageNo=1", {1002}},
      {L"音乐", "keyword=%E9%9F%B3%E4%B9%90&pageSize=6&pageNo=1", {1002, 1004}},
      // Separators of the query stay inside the keyword and cannot add or replace a field.
      {L"音乐&pageSize=99", "keyword=%E9%9F%B3%E4%B9%90%26pageSize%3D99&pageSize=6&pageNo=1", {}},
      {L"a=b&c#d", "keyword=a%3Db%26c%23d&pageSize=6&pageNo=1", {}},
      {L"腾讯", "keyword=%E8%85%BE%E8%AE%AF&pageSize=6&pageNo=1", {1003, 1009}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.keyword));
    devportal::ClearCatalogueCalls();
    std::wstring reply;
    ASSERT_TRUE(CWebApi::SearchSoft(c.keyword, reply));

    const auto calls = devportal::CatalogueCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, CWebApi::kSearchPath);
    EXPECT_EQ(calls[0].query, c.query);
    const std::multimap<std::string, std::string> fields = {
        {"keyword", platform::text::WideToUtf8(c.keyword)}, {"pageNo", "1"}, {"pageSize", "6"}};
    EXPECT_EQ(calls[0].params, fields);
    EXPECT_EQ(calls[0].contentType, "application/json");
    // The search puts nothing in the body.
    EXPECT_EQ(calls[0].body, "");

    const Json::Value root = ParseJson(reply);
    EXPECT_EQ(root["keyword"].asString(), platform::text::WideToUtf8(c.keyword));
    // The catalogue's count must agree with the hits listed.
    EXPECT_EQ(root["totalCount"].asInt(), static_cast<int>(c.softids.size()));
    std::vector<int> softids;
    for (const Json::Value& hit : root["softwares"]) softids.push_back(hit["softid"].asInt());
    EXPECT_EQ(softids, c.softids);
  }
}

// Checks that the answer's UTF-8 bytes are turned into wide text: the name is found both in the
// parsed JSON and in the wide reply itself.
TEST_F(WebApiTest, SearchRepliesCarryTheCatalogueTextsAsUtf8) {
  std::wstring reply;
  ASSERT_TRUE(CWebApi::SearchSoft(L"微信", reply));
  const Json::Value hit = ParseJson(reply)["softwares"][0];
  EXPECT_EQ(hit["softname"].asString(), "微信");
  EXPECT_EQ(hit["filelogo"].asString(), "https://" + Host() + "/icons/1001.png");
  EXPECT_NE(reply.find(L"微信"), std::wstring::npos);
}

TEST_F(WebApiTest, SoftInfoGoesOutInBatchesOf31WithoutTheProgramItself) {
  struct Case {
    const char* what;
    int count;
    int ownAt;  // -1: the program is not in the list
    std::vector<int> batchSizes;
  };
  // 63 entries with the program at 62 leave 62 to send: 31 and 31, then the trailing empty post
  // gives 0. 65 entries with the program at 40 leave 64: 31, 31 and 2. A list holding only the
  // program still posts one empty batch. An empty list posts nothing.
  const Case cases[] = {
      {"empty list", 0, -1, {}},
      {"one full batch", 31, -1, {31, 0}},
      {"two full batches and the program last", 63, 62, {31, 31, 0}},
      {"the program in the middle", 65, 40, {31, 31, 2}},
      {"only the program", 1, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devportal::ClearCatalogueCalls();
    std::vector<InstalledRegEntry> entries;
    std::vector<std::string> sentRegs;
    std::vector<std::string> recognisedRegs;
    for (int i = 0; i < c.count; ++i) {
      // Every third entry gets a name the catalogue knows, cycling through kKnownNames by i/3; for
      // example, i=9 gets the fourth name. Only these entries come back merged.
      const bool known = i % 3 == 0;
      const std::wstring name = i == c.ownAt ? kOwnName
                                : known      ? kKnownNames[static_cast<size_t>(i / 3) % kKnownNames.size()]
                                             : L"未知程序 " + std::to_wstring(i);
      entries.push_back(Entry(i, name));
      // The program's own entry is expected neither in the posts nor in the merged list.
      if (i == c.ownAt) continue;
      sentRegs.push_back(platform::text::WideToUtf8(entries.back().keyPath));
      if (known) recognisedRegs.push_back(sentRegs.back());
    }

    std::wstring merged;
    // True for any non-empty list, even one holding only the program.
    EXPECT_EQ(CWebApi::RequestSoftInfo(entries, merged), c.count > 0);

    std::vector<int> batchSizes;
    std::vector<std::string> postedRegs;
    // Each recorded call is one posted batch, in the order sent.
    for (const CatalogueCall& call : devportal::CatalogueCalls()) {
      EXPECT_EQ(call.path, CWebApi::kSoftInfoPath);
      EXPECT_EQ(call.status, 200) << call.body;
      const Json::Value body = ParseJson(call.body);
      EXPECT_EQ(body["servid"].asString(), kUuid);
      EXPECT_EQ(body["version"].asString(), "halvo");
      batchSizes.push_back(static_cast<int>(body["softList"].size()));
      for (const std::string& reg : MemberTexts(body["softList"], "reg")) postedRegs.push_back(reg);
    }
    EXPECT_EQ(batchSizes, c.batchSizes);
    // All entries except the program, in input order, across every batch.
    EXPECT_EQ(postedRegs, sentRegs);
    // With no answer merged the text stays empty, so the check parses {} and gets no list.
    EXPECT_EQ(MemberTexts(ParseJson(merged.empty() ? L"{}" : merged)["softList"], "reg"), recognisedRegs);
  }
}

TEST_F(WebApiTest, BatchBodyAndMergedListAreExact) {
  // Backslashes doubled, '/' escaped, 'é' as \u00e9, Chinese as UTF-8; keys ascending. 迅雷's catalogue record
  // lacks status, versionid, shortcomment and mainFilename.
  const std::vector<InstalledRegEntry> entries = {
      {L"C:\\Apps\\WeChat\\WeChat.exe,0", L"微信", L"3.9/é", L"HKEY_CURRENT_USER\\Software\\Uninstall\\WeChat",
       L"C:\\Apps\\WeChat\\"},
      {L"", L"迅雷", L"11.4", L"HKEY_LOCAL_MACHINE\\Uninstall\\Thunder", L""},
  };
  std::wstring merged;
  ASSERT_TRUE(CWebApi::RequestSoftInfo(entries, merged));

  const auto calls = devportal::CatalogueCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].contentType, "application/json");
  // Two entries fit one batch, so there is exactly one call; keys appear sorted, which puts
  // version after softList.
  EXPECT_EQ(calls[0].body,
            R"({"servid":"dXEWQfo1APFTZXEO","softList":[)"
            R"({"displayIcon":"C:\\Apps\\WeChat\\WeChat.exe,0","displayName":"微信","displayVersion":"3.9\/\u00e9",)"
            R"("installLocation":"C:\\Apps\\WeChat\\","reg":"HKEY_CURRENT_USER\\Software\\Uninstall\\WeChat"},)"
            R"({"displayIcon":"","displayName":"迅雷","displayVersion":"11.4","installLocation":"",)"
            R"("reg":"HKEY_LOCAL_MACHINE\\Uninstall\\Thunder"}],"version":"halvo"})");

  const std::string host = Host();
  // Each item holds the 13 kept members; members the second record lacks are still written, as
  // empty text or 0.
  EXPECT_EQ(platform::text::WideToUtf8(merged),
            R"({"softList":[)"
            R"({"displayIcon":"C:\\Apps\\WeChat\\WeChat.exe,0","displayName":"微信","displayVersion":"3.9\/\u00e9",)"
            R"("installLocation":"C:\\Apps\\WeChat\\","logo":"https:\/\/)" + host + R"(\/icons\/1001.png",)"
            R"("mainFilename":"WeChat.exe","name":"微信","reg":"HKEY_CURRENT_USER\\Software\\Uninstall\\WeChat",)"
            R"("shortcomment":"支持文字、语音、视频聊天的即时通讯软件","softid":1001,"status":1,"version":"3.9.12.17",)"
            R"("versionid":391217},)"
            R"({"displayIcon":"","displayName":"迅雷","displayVersion":"11.4","installLocation":"",)"
            R"("logo":"https:\/\/)" + host + R"(\/icons\/1012.png","mainFilename":"","name":"迅雷",)"
            R"("reg":"HKEY_LOCAL_MACHINE\\Uninstall\\Thunder","shortcomment":"","softid":1012,"status":0,)"
            R"("version":"11.4.2","versionid":0}]})");
}

TEST_F(WebApiTest, RepliesOfEveryShapeAppendAfterWhatIsMerged) {
  // One item, softid 1, is already merged; every case must append after it and never replace it.
  const std::wstring earlier =
      LR"({"softList":[{"displayIcon":"","displayName":"甲","displayVersion":"","installLocation":"","logo":"",)"
      LR"("mainFilename":"","name":"甲","reg":"","shortcomment":"","softid":1,"status":0,"version":"","versionid":0}]})";
  struct Case {
    const char* what;
    std::string reply;
    bool ok;
    std::vector<int> softids;  // of the merged list afterwards
    std::vector<int> statuses;
  };
  // The 64-bit case pins what GetInt gives: 4294967303 comes out as 7, and the text id and boolean
  // status as 0. A root array has no softList to find, so nothing is appended although the call
  // succeeds.
  const Case cases[] = {
      {"array", R"({"softList":[{"softid":7,"status":3},{"softid":8}]})", true, {1, 7, 8}, {0, 3, 0}},
      // An object's members are taken in key order.
      {"object", R"({"softList":{"b":{"softid":9},"a":{"softid":8}}})", true, {1, 8, 9}, {0, 0, 0}},
      {"64-bit and text ids", R"({"softList":[{"softid":4294967303},{"softid":"12","status":true}]})", true,
       {1, 7, 0}, {0, 0, 0}},
      {"no list", R"({"other":1})", true, {1}, {0}},
      {"root array", R"([{"softid":5}])", true, {1}, {0}},
      {"not JSON", "<html>busy</html>", false, {1}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One planned answer per case, used by the single post.
    devportal::PlanCatalogueReplies({{200, c.reply}});
    std::wstring merged = earlier;
    const std::wstring body = LR"({"servid":"dXEWQfo1APFTZXEO","version":"halvo"})";
    EXPECT_EQ(CWebApi::PostSoftInfo(body, merged), c.ok);
    if (!c.ok) {
      EXPECT_EQ(merged, earlier);
    }
    const Json::Value list = ParseJson(merged)["softList"];
    std::vector<int> softids;
    std::vector<int> statuses;
    for (const Json::Value& item : list) {
      // Every merged item has exactly the 13 kept members, whatever the answer held.
      EXPECT_EQ(item.size(), 13u);
      softids.push_back(item["softid"].asInt());
      statuses.push_back(item["status"].asInt());
    }
    EXPECT_EQ(softids, c.softids);
    EXPECT_EQ(statuses, c.statuses);
  }
}

TEST_F(WebApiTest, FailuresLeaveTheReplyUntouched) {
  std::wstring reply = L"unchanged";
  // Planned answers are used in call order: the 500 goes to the search and the 404 to the
  // soft-info post. The third call gets the route's own answer.
  devportal::PlanCatalogueReplies({{500, "{\"softList\":[]}"}, {404, "{}"}});
  EXPECT_FALSE(CWebApi::SearchSoft(L"微信", reply));
  EXPECT_FALSE(CWebApi::PostSoftInfo(L"{\"servid\":\"x\",\"version\":\"halvo\"}", reply));
  EXPECT_EQ(reply, L"unchanged");

  // A server that refused the request (400) is a failure too.
  EXPECT_FALSE(CWebApi::PostJson(platform::text::Utf8ToWide(CWebApi::CatalogueAddress(CWebApi::kSoftInfoPath)),
                                 L"{\"servid\":\"\"}", reply));
  EXPECT_EQ(reply, L"unchanged");

  // Nobody listening, and a certificate the configured CA did not sign.
  devportal::PortalServer closed(devportal::LoopbackOptions());
  // Starting and then stopping a portal gives a port with nothing listening once it is stopped.
  ASSERT_TRUE(closed.Start());
  const std::string closedHost = "127.0.0.1:" + std::to_string(closed.TlsPort());
  closed.Stop();
  UseHost(closedHost);
  EXPECT_FALSE(CWebApi::SearchSoft(L"微信", reply));
  UseHost(Host());
  foundation::SetProductSettingOverride(ProductSetting::CaBundle,
                                        devportal::CertificateFile("untrusted-ca.pem").wstring());
  EXPECT_FALSE(CWebApi::SearchSoft(L"微信", reply));
  EXPECT_EQ(reply, L"unchanged");
}

TEST_F(WebApiTest, AnswersLongerThanTakenFail) {
  const struct {
    std::size_t size;
    bool taken;
  } cases[] = {{kMaxJsonReplyBytes + 1, false}, {kMaxJsonReplyBytes, true}};
  for (const auto& c : cases) {
    // A JSON text of exactly that many bytes.
    const std::string body = "{\"softList\":[],\"pad\":\"" + std::string(c.size - 24, 'x') + "\"}";
    ASSERT_EQ(body.size(), c.size);
    // Two planned answers: one for the search and one for the soft-info post.
    devportal::PlanCatalogueReplies({{200, body}, {200, body}});
    std::wstring reply = L"unchanged";
    EXPECT_EQ(CWebApi::SearchSoft(L"微信", reply), c.taken) << c.size;
    // ASCII bytes turn into as many wide characters; a refused answer leaves "unchanged", 9
    // characters.
    EXPECT_EQ(reply.size(), c.taken ? c.size : 9u) << c.size;
    std::wstring merged;
    EXPECT_EQ(CWebApi::PostSoftInfo(L"{\"servid\":\"x\",\"version\":\"halvo\"}", merged), c.taken) << c.size;
  }
}

TEST_F(WebApiTest, AFailedBatchKeepsWhatTheOthersMerged) {
  std::vector<InstalledRegEntry> entries;
  // Entries 0 to 30 form the first batch, which gets the 500. Only the nine entries 31 to 39 are
  // merged, and the call still returns true.
  for (int i = 0; i < 40; ++i) entries.push_back(Entry(i, i < 31 ? L"微信" : L"钉钉"));
  devportal::PlanCatalogueReplies({{500, ""}, {0, ""}});
  std::wstring merged;
  EXPECT_TRUE(CWebApi::RequestSoftInfo(entries, merged));
  const Json::Value list = ParseJson(merged)["softList"];
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0]["displayName"].asString(), "钉钉");
  EXPECT_EQ(list[0]["reg"].asString(), platform::text::WideToUtf8(entries[31].keyPath));
}

TEST_F(WebApiTest, ThreadsMergeTheirOwnListsAtTheSameTime) {
  constexpr int kThreads = 4;
  std::vector<std::wstring> merged(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &merged] {
      std::vector<InstalledRegEntry> entries;
      // 35 entries per thread means two batches, 31 and 4. Indexes t*100+i give each thread key
      // paths no other thread uses.
      for (int i = 0; i < 35; ++i) entries.push_back(Entry(t * 100 + i, kKnownNames[static_cast<size_t>(t)]));
      CWebApi::RequestSoftInfo(entries, merged[static_cast<size_t>(t)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    const Json::Value list = ParseJson(merged[static_cast<size_t>(t)])["softList"];
    ASSERT_EQ(list.size(), 35u) << t;
    for (int i = 0; i < 35; ++i) {
      // Only the key path is compared, so the display name passed here does not matter.
      EXPECT_EQ(list[i]["reg"].asString(), platform::text::WideToUtf8(Entry(t * 100 + i, L"").keyPath));
    }
  }
}

TEST_F(WebApiTest, ErrorReportsArePostedToTheCatalogueHost) {
  // The address follows the overridden catalogue host.
  EXPECT_EQ(CWebApi::ErrorReportAddress(),
            platform::text::Utf8ToWide("https://" + Host() + "/halvoDown/reportGuanjiaSoftError.jhtml"));
  // A pass with nothing to report posts an empty body.
  const std::wstring bodies[] = {L"", LR"({"report":[{"msg":"no main file","softId":1012}]})"};
  for (const std::wstring& body : bodies) {
    std::wstring reply;
    EXPECT_TRUE(CWebApi::PostJson(CWebApi::ErrorReportAddress(), body, reply));
    EXPECT_EQ(reply, L"{\"status\":\"SUCCESS\"}");
  }
}

}  // namespace
}  // namespace service
