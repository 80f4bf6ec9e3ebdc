// Usage events: the details as the service reads them, and the uploads against the devportal over TLS.
#include "service/usage_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/helpers/os_version.h"
#include "platform/text/text.h"
#include "service/testing/devportal_client_test.h"

namespace service {
namespace {

using platform::text::WideToAnsi;

TEST(UsageEventDetailsTest, DetailsKeepTheirMemberOrderAndEscapeBeforeTheCodePage) {
  const struct {
    std::string detail;
    std::string expected;
  } cases[] = {
      {MakeSearchEventDetail(L"qq", 12), R"({"keyword":"qq","count":12})"},
      {MakeSearchEventDetail(L"", 0), R"({"keyword":"","count":0})"},
      // The second byte of 乗 in code page 936 is a backslash: it must not be escaped as one.
      {MakeSearchEventDetail(L"乗\"\\\n", 3), "{\"keyword\":\"\x81\x5C\\\"\\\\\\n\",\"count\":3}"},
      {MakeSoftReportJson(L"微信", 42, 1, 1, 0, L"download_success"),
       "{\"softName\":\"" + WideToAnsi(L"微信") +
           R"(","softId":42,"source":"1","downStatus":1,"installStatus":0,"msg":"download_success"})"},
      {MakeSoftReportJson(L"a\tb", -7, -1, 2, 2, L"install error 5"),
       R"({"softName":"a\tb","softId":-7,"source":"-1","downStatus":2,"installStatus":2,"msg":"install error 5"})"},
      {MakeUninstallEventDetail(L"C:\\Tool", 1, L"uninstall_success"),
       R"({"softName":"C:\\Tool","installStatus":1,"msg":"uninstall_success"})"},
      {MakePageReportDetail(L"a=1&b=\"x\""), R"({"data":"a#1*b#\"x\""})"},
      {MakePageReportDetail(std::wstring(L"\x01")), R"({"data":"\u0001"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.detail, c.expected);
  }
}

TEST(UsageEventDetailsTest, LabelsAreAnsiAndCarryTheirTypes) {
  const auto start = LabelEvent(ReportEventId::kStart);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->etid, ReportEventType::kStart);
  EXPECT_EQ(start->detail, "\xC6\xF4\xB6\xAF\xB3\xCC\xD0\xF2");  // 启动程序
  const auto close = LabelEvent(ReportEventId::kClose);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->etid, ReportEventType::kClose);
  const auto pdf = LabelEvent(ReportEventId::kPdfConvertTab);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->etid, ReportEventType::kClick);
  EXPECT_EQ(pdf->detail, WideToAnsi(L"点击PDF转换"));
  EXPECT_FALSE(LabelEvent(ReportEventId::kSearch));
  EXPECT_FALSE(LabelEvent(ReportEventId::kNone));
  EXPECT_EQ(BrowserStartFailedEvent().detail, "初始化CEF错误");
}

class UsageEventsTest : public testing::DevportalClientTest {
 protected:
  // The calls the service received, once there are `count` of them (bounded wait).
  std::vector<devportal::ClientServiceCall> AwaitCalls(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto calls = devportal::ClientServiceCalls();
    while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      calls = devportal::ClientServiceCalls();
    }
    return calls;
  }
};

TEST_F(UsageEventsTest, EventsArriveSeparatelyWithExactlyTheirFields) {
  const std::string keyword = MakeSearchEventDetail(L"a&etid=1&uuid=x 微信", 3);
  client_.ReportLog(ReportEventType::kClick, ReportEventId::kSearch, keyword);
  client_.ReportLog(ReportEventType::kUninstallOutcome, ReportEventId::kNone,
                    MakeUninstallEventDetail(L"Tool", 2, L"clean_error"));
  const auto calls = AwaitCalls(2);
  ASSERT_EQ(calls.size(), 2u);

  std::map<std::string, std::string> byType;
  for (const auto& call : calls) {
    EXPECT_EQ(call.path, "zqrclient/reportlog");
    EXPECT_EQ(call.flags, 1u);
    const std::map<std::string, std::string> expected = {
        {"openid", ""},
        {"uuid", client_.Uuid()},
        {"softid", "1000"},
        {"version", "103"},
        {"sversion", std::to_string(GetOsCodeWithBitness())},
        {"etid", call.params.at("etid")},
        {"eid", call.params.at("eid")},
        {"detail", call.params.at("detail")},
        {"cid", "0"},
        {"nonce", call.params.at("nonce")},
    };
    EXPECT_EQ(call.params, expected);  // nothing added by the user's text
    byType[call.params.at("etid") + "/" + call.params.at("eid")] = call.params.at("detail");
  }
  EXPECT_EQ(byType["6/47"], keyword);
  EXPECT_EQ(byType["10/0"], R"({"softName":"Tool","installStatus":2,"msg":"clean_error"})");
}

TEST_F(UsageEventsTest, TooLongEventIsNotSent) {
  const UsageEvent event{ReportEventType::kPageReport, ReportEventId::kNone, std::string(400, '"')};
  EXPECT_FALSE(BuildReportLogText(client_.Snapshot(), event));
  EXPECT_FALSE(ReportLogThread(client_.Snapshot(), event));
  EXPECT_TRUE(devportal::ClientServiceCalls().empty());
}

TEST_F(UsageEventsTest, CloseEventReturnsWhenTheServiceDoesNotAnswer) {
  // The request ends up at a route that holds its reply until the server stops.
  client_.Request().SetBaseAddress(server_.TlsUrl("/test/stall/"));
  const auto started = std::chrono::steady_clock::now();
  const auto close = LabelEvent(ReportEventId::kClose);
  client_.ReportLog(close->etid, close->eid, close->detail, true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace service
