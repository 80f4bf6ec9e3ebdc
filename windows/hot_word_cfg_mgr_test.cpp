// The hot-word manager against the devportal over TLS: the file fetched once per run on its own thread, the
// default word taken in turn through the real settings file, and every broken answer leaving a manager that loads
// nothing wrong and never blocks its caller for long.
#include "windows/hot_word_cfg_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/catalogue/hotword_routes.h"
#include "devportal/catalogue/request_pace.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/ini/profile.h"
#include "platform/text/text.h"
#include "testing/eventually.h"
#include "windows/search_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using windows_test::Heard;
using windows_test::SearchPortalEnvironment;

// Each test gets a fresh portal state and no stored turn, so the rotation starts at the first
// searchlist entry.
class HotWordCfgMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    main_ = std::make_unique<windows_test::MainWindowStandIn>();
    SearchPortalEnvironment::ForgetPortalState();
    SetStoredTurn(L"");
  }
  // Any fetch is stopped before main_ is destroyed, so a late post never targets a window that is
  // gone.
  void TearDown() override {
    devportal::ClearRequestPace();
    manager_->StopFetch(15000);
    main_.reset();
    nbase::ThreadManager::UnregisterThread();
  }

  static std::wstring Settings() { return foundation::GetProductSettingsFile(); }
  static void SetStoredTurn(const std::wstring& text) {
    if (text.empty()) {
      platform::ini::DeletePrivateProfileKey(L"soft", L"sindex", Settings());
    } else {
      platform::ini::WritePrivateProfileString(L"soft", L"sindex", text, Settings());
    }
  }
  static std::wstring StoredTurn() {
    return platform::ini::GetPrivateProfileString(L"soft", L"sindex", L"<none>", 64, Settings());
  }
  // The messages the main window heard, once there are `count` (bounded).
  std::vector<Heard> HearAtLeast(std::size_t count) {
    loop_.RunUntil([&] { return main_->Messages().size() >= count; }, 20s);
    return main_->Messages();
  }
  void WaitForFetchEnd() {
    ASSERT_TRUE(loop_.RunUntil([&] { return !manager_->IsFetching(); }, 20s)) << "the fetch never ended";
  }

  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  std::unique_ptr<windows_test::MainWindowStandIn> main_;
  // A manager of the fixture's own, made by make_shared, so shared_from_this works in Start and no
  // state is shared with the process-wide instance.
  std::shared_ptr<CHotWordCfgMgr> manager_ = std::make_shared<CHotWordCfgMgr>();
};

TEST_F(HotWordCfgMgrTest, LoadsThePortalFileOnceAndPostsTheDefaultWord) {
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  const std::vector<Heard> heard = HearAtLeast(1);
  ASSERT_EQ(heard.size(), 1u);
  // The word is the first searchlist entry's name and digest joined by ';', and the turn after it
  // is "1".
  EXPECT_EQ(heard[0], (Heard{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 1, L"微信;电脑版聊天，文件随手传"}));
  ASSERT_TRUE(manager_->IsLoaded());
  EXPECT_EQ(StoredTurn(), L"1");

  ASSERT_EQ(manager_->HotWords().size(), 10u);
  EXPECT_EQ(manager_->HotWords()[0].softId, 1001);
  EXPECT_EQ(manager_->HotWords()[0].softName, L"微信");
  EXPECT_EQ(manager_->HotWords()[9].softName, L"迅雷");
  ASSERT_EQ(manager_->HotSoft().size(), 6u);
  EXPECT_EQ(manager_->HotSoft()[2].softName, L"演示软件");
  EXPECT_EQ(manager_->HotSoft()[2].logo,
            platform::text::Utf8ToWide(SearchPortalEnvironment::Portal().TlsUrl("/icons/2001.png")));

  // Loaded: a later start (the main window's second one) fetches nothing and posts nothing.
  WaitForFetchEnd();
  // Already loaded, so Start returns 0, and the portal sees only the one GET recorded below.
  EXPECT_EQ(manager_->Start(main_->hwnd()), 0);
  loop_.RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(main_->Messages().size(), 1u);
  const std::vector<devportal::HotwordCall> calls = devportal::HotwordCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "GET");
  EXPECT_EQ(calls[0].contentType, "application/octet-stream");
}

TEST_F(HotWordCfgMgrTest, DefaultWordTakesTheListInTurnAcrossRuns) {
  // Four entries, the last one without a name, so the cases below reach the "no word" branch and
  // the wrap past the end.
  const std::string list = R"({"searchlist": [{"name": "甲", "digest": "一"}, {"name": "乙", "digest": ""},
                                               {"name": "丙", "digest": "三"}, {"name": "", "digest": "空"}]})";
  struct Case {
    const wchar_t* stored;
    const wchar_t* word;     // what the run shows
    const wchar_t* storedAfter;
  } const cases[] = {
      {L"", L"甲;一", L"1"},            // first run
      {L"1", L"乙", L"2"},              // an empty digest: no ';'
      {L"2", L"丙;三", L"3"},
      {L"3", L"", L"3"},                // an entry without a name: no word, the turn stays
      {L"4", L"甲;一", L"1"},           // past the end: from the start again
      {L"-1", L"甲;一", L"1"},          // a negative turn counts as too large
      {L"x7", L"甲;一", L"1"},          // not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.stored));
    SetStoredTurn(c.stored);
    // A fresh manager per case, so the nameless-entry case sees an empty DefaultWord rather than
    // one left over from the case before it.
    auto manager = std::make_shared<CHotWordCfgMgr>();
    VqJsonEx::Document document;
    ASSERT_TRUE(document.Parse(platform::text::Utf8ToWide(list)));
    // True exactly when a word is expected, i.e. when c.word is not empty.
    EXPECT_EQ(manager->ReadSearchList(document), *c.word != 0);
    EXPECT_EQ(manager->DefaultWord(), c.word);
    EXPECT_EQ(StoredTurn(), c.storedAfter);
  }
}

// None of these bodies has a usable searchlist, so each load still posts an empty word and counts
// as loaded.
TEST_F(HotWordCfgMgrTest, AnswersOfTheWrongShapeLoadWhatTheyCanAndStillPostTheWord) {
  std::string fifteen;
  for (int i = 1; i <= 15; ++i) {
    if (i > 1) fifteen += ',';
    fifteen += R"({"softId":)" + std::to_string(i) + R"(,"name":"词)" + std::to_string(i) + R"("})";
  }
  struct Case {
    const char* name;
    std::string body;
    std::size_t words;
    std::size_t soft;
    const wchar_t* firstWord;  // the first hot word's name
    int firstId;
  } const cases[] = {
      {"not JSON", "<html>维护中</html>", 0, 0, nullptr, 0},
      {"empty body", "", 0, 0, nullptr, 0},
      {"an array", "[1,2,3]", 0, 0, nullptr, 0},
      {"fifteen words, ten kept in order", R"({"jrrs":[)" + fifteen + "]}", 10, 0, L"词1", 1},
      {"lists as objects, members of other types",
       R"({"jrrs":{"a":{"softId":"12","name":7,"logo":null},"b":{"softId":4294967298,"name":"大"}},
           "djdzy":{"x":{"softId":3.5,"name":"小"}}, "searchlist":"text"})",
       2, 1, L"", 0},
      {"lists of the wrong type", R"({"jrrs":"热词","djdzy":5,"searchlist":{}})", 0, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a single 200 reply carrying its body.
    devportal::PlanHotwordReplies({{200, c.body}});
    main_->Clear();
    auto manager = std::make_shared<CHotWordCfgMgr>();
    ASSERT_EQ(manager->Start(main_->hwnd()), 1);
    const std::vector<Heard> heard = HearAtLeast(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (Heard{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 1, L""}));
    EXPECT_TRUE(manager->IsLoaded());
    EXPECT_EQ(manager->HotWords().size(), c.words);
    EXPECT_EQ(manager->HotSoft().size(), c.soft);
    if (c.firstWord) {
      ASSERT_FALSE(manager->HotWords().empty());
      EXPECT_EQ(manager->HotWords()[0].softName, c.firstWord);
      EXPECT_EQ(manager->HotWords()[0].softId, c.firstId);
      EXPECT_EQ(manager->HotWords().back().softName, c.words == 10 ? L"词10" : L"大");
    }
    // The fetch posts its word just before it ends, so the 15 s wait is expected to see it finish.
    EXPECT_TRUE(manager->StopFetch(15000));
  }
}

TEST_F(HotWordCfgMgrTest, AFailedFetchStaysSilentAndALaterStartLoads) {
  for (int status : {500, 404}) {
    SCOPED_TRACE(status);
    devportal::PlanHotwordReplies({{status, R"({"searchlist":[{"name":"错","digest":""}]})"}});
    EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
    WaitForFetchEnd();
    loop_.RunUntil([] { return false; }, 100ms);
    EXPECT_FALSE(manager_->IsLoaded());
    EXPECT_TRUE(main_->Messages().empty());
    EXPECT_EQ(StoredTurn(), L"<none>");
  }
  // With no replies planned, the third start gets the portal's normal file; three requests in all.
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  ASSERT_EQ(HearAtLeast(1).size(), 1u);
  EXPECT_EQ(main_->Messages()[0].text, L"微信;电脑版聊天，文件随手传");
  EXPECT_TRUE(manager_->IsLoaded());
  EXPECT_EQ(devportal::HotwordCalls().size(), 3u);
}

TEST_F(HotWordCfgMgrTest, ASecondStartWaitsForTheFetchInFlightAndFetchesNothingMore) {
  // The portal holds the request, which keeps the first fetch running while the second Start is
  // made.
  devportal::HoldRequests(devportal::kHotwordPath, true);
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(devportal::kHotwordPath) == 1; }));
  // The main window's second start, from its background thread.
  std::future<int> second = std::async(std::launch::async, [&] { return manager_->Start(main_->hwnd()); });
  // Still blocked after 300 ms shows the second Start is waiting on fetchEnded_, not returning
  // early.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout) << "the second start did not wait";
  devportal::HoldRequests(devportal::kHotwordPath, false);
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  // The wait ends with the file loaded, so the second Start returns 0 without starting another
  // fetch.
  EXPECT_EQ(second.get(), 0);
  HearAtLeast(1);
  loop_.RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(main_->Messages().size(), 1u);
  EXPECT_EQ(devportal::HotwordCalls().size(), 1u);
  EXPECT_EQ(manager_->HotWords().size(), 10u);
  EXPECT_EQ(StoredTurn(), L"1");
}

// A portal that takes the request and never answers: the fetch gives up within its total bound, while the portal
// still holds the answer back, and leaves no hot words; once the portal answers again, a later start loads.
TEST_F(HotWordCfgMgrTest, APortalThatNeverAnswersIsLeftWithinTheFetchsTotalBound) {
  // The margin keeps the portal's hold longer than the fetch's total bound of 10 s, so the fetch's
  // own time-out is what ends it.
  static_assert(std::chrono::seconds(CHotWordCfgMgr::kTotalTimeoutSeconds) + 5s <= devportal::kMaxHold,
                "the portal holds an answer well past the fetch's bound");
  devportal::HoldRequests(devportal::kHotwordPath, true);
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(devportal::kHotwordPath) == 1; }));
  ASSERT_TRUE(loop_.RunUntil([&] { return !manager_->IsFetching(); }, devportal::kMaxHold + 10s));
  // The request is still held when the fetch ends, which shows the client timed out instead of the
  // portal letting go.
  EXPECT_EQ(devportal::HeldRequests(devportal::kHotwordPath), 1) << "the fetch waited until the portal let go";
  EXPECT_FALSE(manager_->IsLoaded());
  EXPECT_TRUE(main_->Messages().empty());

  devportal::HoldRequests(devportal::kHotwordPath, false);
  // The second Start finds loaded_ still 0 and fetches again.
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  ASSERT_EQ(HearAtLeast(1).size(), 1u);
  EXPECT_TRUE(manager_->IsLoaded());
}

TEST_F(HotWordCfgMgrTest, ClosingWhileThePortalHoldsTheAnswerDoesNotWaitForIt) {
  devportal::HoldRequests(devportal::kHotwordPath, true);
  EXPECT_EQ(manager_->Start(main_->hwnd()), 1);
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(devportal::kHotwordPath) == 1; }));
  const auto before = std::chrono::steady_clock::now();
  // StopFetch returns false because the fetch was still running after 200 ms, and the call must
  // come back within 2 s.
  EXPECT_FALSE(manager_->StopFetch(200));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  // The abandoned fetch ends on its own and loads nothing into a closing program.
  EXPECT_TRUE(loop_.RunUntil([&] { return !manager_->IsFetching(); }, 5s));
  // Releasing the held answer after the fetch was abandoned must not lead to a late load or a
  // post.
  devportal::HoldRequests(devportal::kHotwordPath, false);
  loop_.RunUntil([] { return false; }, 200ms);
  EXPECT_FALSE(manager_->IsLoaded());
  EXPECT_TRUE(main_->Messages().empty());
}

}  // namespace
