// Usage events: the details as the service reads them, and the uploads against the devportal over TLS.
#include "service/usage_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/helpers/os_version.h"
#include "platform/text/text.h"
#include "service/testing/devportal_client_test.h"
#include "service/testing/scripted_client_service.h"
#include "testing/eventually.h"

namespace service {
namespace {

using platform::text::WideToAnsi;

// Each case compares a built detail with the exact bytes the service reads, so these strings fix
// member order, number formatting and escaping.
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

// Each labelled id must return its own type and id, and the label converted with the same
// WideToAnsi the code uses.
TEST(UsageEventDetailsTest, EveryLabelEventCarriesItsTypeAndAnsiLabel) {
  const struct {
    ReportEventId eid;
    ReportEventType etid;
    const wchar_t* label;
  } cases[] = {
      {ReportEventId::kStart, ReportEventType::kStart, L"启动程序"},
      {ReportEventId::kClose, ReportEventType::kClose, L"关闭程序"},
      {ReportEventId::kRecommendTab, ReportEventType::kClick, L"点击推荐"},
      {ReportEventId::kGameTab, ReportEventType::kClick, L"点击游戏"},
      {ReportEventId::kOfficeTab, ReportEventType::kClick, L"点击办公"},
      {ReportEventId::kAllTab, ReportEventType::kClick, L"点击全部"},
      {ReportEventId::kPdfConvertTab, ReportEventType::kClick, L"点击PDF转换"},
      {ReportEventId::kPptTab, ReportEventType::kClick, L"点击PPT模版"},
      {ReportEventId::kUpdateTab, ReportEventType::kClick, L"点击软件升级"},
      {ReportEventId::kUninstallTab, ReportEventType::kClick, L"点击软件卸载"},
      {ReportEventId::kBack, ReportEventType::kClick, L"点击返回"},
      {ReportEventId::kFeedback, ReportEventType::kClick, L"点击反馈"},
      {ReportEventId::kDownloadPanel, ReportEventType::kClick, L"点击下载面版"},
      {ReportEventId::kMenu, ReportEventType::kClick, L"点击菜单"},
      {ReportEventId::kCleanTab, ReportEventType::kClick, L"点击C盘清理"},
      {ReportEventId::kNecessaryTab, ReportEventType::kClick, L"点击装机必备"},
  };
  for (const auto& c : cases) {
    const auto event = LabelEvent(c.eid);
    ASSERT_TRUE(event) << static_cast<int>(c.eid);
    EXPECT_EQ(event->etid, c.etid) << static_cast<int>(c.eid);
    EXPECT_EQ(event->eid, c.eid) << static_cast<int>(c.eid);
    EXPECT_EQ(event->detail, WideToAnsi(c.label)) << static_cast<int>(c.eid);
  }
  // One label is also pinned to literal bytes, so the result does not rest only on WideToAnsi
  // agreeing with itself.
  EXPECT_EQ(LabelEvent(ReportEventId::kStart)->detail, "\xC6\xF4\xB6\xAF\xB3\xCC\xD0\xF2");  // code page 936
  // Ids whose detail is built by the sender, and one that means nothing.
  for (const auto id : {ReportEventId::kSearch, ReportEventId::kNone, static_cast<ReportEventId>(48)}) {
    // kSearch and kNone have no table entry and 48 is no defined id, so each must give nullopt.
    EXPECT_FALSE(LabelEvent(id)) << static_cast<int>(id);
  }
  EXPECT_EQ(BrowserStartFailedEvent().etid, ReportEventType::kSoftOutcome);
  EXPECT_EQ(BrowserStartFailedEvent().eid, ReportEventId::kNone);
  // The detail is the UTF-8 form, here compared with the narrow literal as written in the source.
  EXPECT_EQ(BrowserStartFailedEvent().detail, "初始化CEF错误");
}

class UsageEventsTest : public testing::DevportalClientTest {
 protected:
  // The calls the service received, once there are `count` of them (bounded wait).
  std::vector<devportal::ClientServiceCall> AwaitCalls(std::size_t count) const {
    // Polls every 10 ms for up to 20 s. When the deadline passes, fewer calls than count are
    // returned, and the caller's size check reports the shortfall.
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
  // The keyword holds '&', '=' and field names, so a detail leaking into the query would add or
  // override etid or uuid.
  const std::string keyword = MakeSearchEventDetail(L"a&etid=1&uuid=x 微信", 3);
  client_.ReportLog(ReportEventType::kClick, ReportEventId::kSearch, keyword);
  client_.ReportLog(ReportEventType::kUninstallOutcome, ReportEventId::kNone,
                    MakeUninstallEventDetail(L"Tool", 2, L"clean_error"));
  const auto calls = AwaitCalls(2);
  ASSERT_EQ(calls.size(), 2u);

  // Keying by etid/eid keeps the check independent of arrival order.
  std::map<std::string, std::string> byType;
  for (const auto& call : calls) {
    EXPECT_EQ(call.path, "zqrclient/reportlog");
    EXPECT_EQ(call.flags, 1u);
    // Values the test cannot fix in advance (etid, eid, detail, nonce) are copied from the call.
    // This map therefore checks the field set and the fixed values, and byType checks the rest.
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
  // 6/47 is the click type with kSearch; the detail must arrive byte for byte as built.
  EXPECT_EQ(byType["6/47"], keyword);
  // 10/0 is kUninstallOutcome with kNone.
  EXPECT_EQ(byType["10/0"], R"({"softName":"Tool","installStatus":2,"msg":"clean_error"})");
}

TEST_F(UsageEventsTest, TooLongEventIsNotSent) {
  // A detail of 400 quote characters, each widened by URL encoding, is expected to exceed
  // kMaxRequestText.
  const UsageEvent event{ReportEventType::kPageReport, ReportEventId::kNone, std::string(400, '"')};
  EXPECT_FALSE(BuildReportLogText(client_.Snapshot(), event));
  EXPECT_FALSE(ReportLogThread(client_.Snapshot(), event));
  // Nothing reached the service, since the text was refused before any request.
  EXPECT_TRUE(devportal::ClientServiceCalls().empty());
}

TEST_F(UsageEventsTest, CloseEventWaitsABoundedTimeForItsUpload) {
  // The service takes the event and holds its answer: a waiting send stays for its 500 ms, then goes on; any
  // other send returns at once (the bound only has to tell that from a wait, hence its room).
  using std::chrono::milliseconds;
  const auto close = LabelEvent(ReportEventId::kClose);
  const struct {
    bool wait;
    milliseconds atLeast;
    milliseconds below;
  } cases[] = {{true, milliseconds(500), milliseconds(10000)}, {false, milliseconds(0), milliseconds(400)}};
  // Each case builds its own service and server, so a held request of one case cannot answer in
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait ? "waiting" : "not waiting");
    testing::ScriptedClientService held;
    devportal::PortalServer server(devportal::LoopbackOptions());
    server.AddRoutes(held.Routes());
    ASSERT_TRUE(server.Start());
    // Points the client's request layer at the scripted routes instead of the devportal's
    // well-behaved service.
    client_.Request().SetBaseAddress(server.TlsUrl("/scripted/"));
    // Held before sending, so the upload stays open and only the send's own bound can end a wait.
    held.Hold(true);

    const auto started = std::chrono::steady_clock::now();
    client_.ReportLog(close->etid, close->eid, close->detail, c.wait);
    const auto returned = std::chrono::steady_clock::now() - started;
    // A waiting send returns no sooner than its 500 ms; a non-waiting one returns well under that.
    EXPECT_GE(returned, c.atLeast);
    EXPECT_LT(returned, c.below);

    // The request is recorded on arrival, before the hold, so it can be seen while the answer is
    // still held.
    ASSERT_TRUE(vztest::Eventually([&] { return held.Calls().size() == 1; }));
    const auto params = held.Calls()[0].params;
    EXPECT_EQ(params.at("etid"), "4");
    EXPECT_EQ(params.at("eid"), "34");
    // Calls() keeps the detail as it arrived in the query, so it is percent-decoded before
    // comparing with the ANSI label.
    EXPECT_EQ(testing::PercentDecode(params.at("detail")), WideToAnsi(L"关闭程序"));
    // Released before Stop, so the held handler finishes before the server stops.
    held.Hold(false);
    server.Stop();
  }
}

}  // namespace
}  // namespace service
