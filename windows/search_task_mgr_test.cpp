// The search worker against the devportal's catalogue over TLS: keywords typed faster than the answers come, a
// portal that fails or holds its answer, and a pop-up that goes away while a search runs.
#include "windows/search_task_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/catalogue/request_pace.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/text/text.h"
#include "testing/eventually.h"
#include "windows/search_reply.h"
#include "windows/search_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using windows_test::Heard;
using windows_test::SearchPortalEnvironment;

constexpr const char* kSearchPath = "/halvoDown/GetSoftSearchItems.jhtml";

class SearchTaskMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    popup_ = std::make_unique<windows_test::MainWindowStandIn>();
    SearchPortalEnvironment::ForgetPortalState();
    manager_->SetTargetWindow(popup_->hwnd());
  }
  void TearDown() override {
    devportal::ClearRequestPace();
    manager_->StopWorker();
    ASSERT_TRUE(vztest::Eventually([&] { return !manager_->HasRunningWorker(); }));
    popup_.reset();
    nbase::ThreadManager::UnregisterThread();
  }

  // The keywords the catalogue was asked for, in arrival order.
  static std::vector<std::string> SearchedKeywords() {
    std::vector<std::string> keywords;
    for (const devportal::CatalogueCall& call : devportal::CatalogueCalls()) {
      if (call.path != kSearchPath) continue;
      const auto found = call.params.find("keyword");
      keywords.push_back(found == call.params.end() ? "<none>" : found->second);
      EXPECT_EQ(call.params.find("pageSize")->second, "6");
    }
    return keywords;
  }
  // The keyword of each reply the pop-up received, in order.
  std::vector<std::wstring> ReplyKeywords() const {
    std::vector<std::wstring> keywords;
    for (const Heard& heard : popup_->Messages()) {
      EXPECT_EQ(heard.message, WM_ZEDAROV_SEARCH_RESULT);
      keywords.push_back(ReadSearchReply(heard.text).keyword);
    }
    return keywords;
  }
  bool HearAtLeast(std::size_t count) {
    return loop_.RunUntil([&] { return popup_->Messages().size() >= count; }, 20s);
  }

  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  std::unique_ptr<windows_test::MainWindowStandIn> popup_;
  std::shared_ptr<CSearchTaskMgr> manager_ = std::make_shared<CSearchTaskMgr>();
};

// Typing on while the answers are slow: each keyword supersedes the one before, and only the newest is answered.
TEST_F(SearchTaskMgrTest, KeysFasterThanTheAnswersLeaveOnlyTheNewestKeywordsAnswer) {
  ASSERT_TRUE(manager_->RestartWorker());
  devportal::SetRequestDelay(kSearchPath, 150ms);
  for (const wchar_t* keyword : {L"q", L"qq", L"qq音", L"", L"qq音乐"}) EXPECT_TRUE(manager_->QueueSearch(keyword));
  EXPECT_FALSE(manager_->QueueSearch(nullptr));
  ASSERT_TRUE(HearAtLeast(1));
  loop_.RunUntil([] { return false; }, 500ms);
  // Superseded keywords may have reached the portal before they were let go; the empty one never does, and the
  // newest is searched last.
  const std::vector<std::string> searched = SearchedKeywords();
  ASSERT_FALSE(searched.empty());
  EXPECT_EQ(searched.back(), "qq音乐");
  EXPECT_EQ(std::count(searched.begin(), searched.end(), ""), 0);
  EXPECT_EQ(ReplyKeywords(), std::vector<std::wstring>{L"qq音乐"});
  EXPECT_TRUE(manager_->IsLatestSearch(static_cast<std::uint64_t>(popup_->Messages().back().lParam)));
  const SearchReply last = ReadSearchReply(popup_->Messages().back().text);
  ASSERT_EQ(last.results.size(), 1u);
  EXPECT_EQ(last.results[0].softName, L"QQ音乐");
}

// One answer the portal holds back does not hold the keyword typed after it: that one is answered at once, while
// the first still waits, and the first's answer, when the portal lets it go, is never shown.
TEST_F(SearchTaskMgrTest, AStalledAnswerDoesNotHoldUpTheNextKeyword) {
  devportal::HoldRequestsWithParameter(kSearchPath, "keyword", "音", true);
  EXPECT_TRUE(manager_->QueueSearch(L"音"));
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(kSearchPath) == 1; }));
  EXPECT_TRUE(manager_->QueueSearch(L"音乐"));
  ASSERT_TRUE(loop_.RunUntil([&] { return !popup_->Messages().empty(); }, 15s))
      << "the next keyword waited for the stalled answer";
  EXPECT_EQ(devportal::HeldRequests(kSearchPath), 1) << "answered only after the stalled one";
  devportal::HoldRequestsWithParameter(kSearchPath, "keyword", "音", false);
  loop_.RunUntil([] { return false; }, 1s);
  EXPECT_EQ(ReplyKeywords(), std::vector<std::wstring>{L"音乐"});
}

// A search whose answer stalls gives up after the stall bound of the other transfers (short here): an answer the
// portal sends later is not taken.
TEST_F(SearchTaskMgrTest, AStalledAnswerIsGivenUpAfterTheStallBound) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"1");
  devportal::HoldRequests(kSearchPath, true);
  EXPECT_TRUE(manager_->QueueSearch(L"音乐"));
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(kSearchPath) == 1; }));
  loop_.RunUntil([] { return false; }, 3s);
  devportal::HoldRequests(kSearchPath, false);
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(kSearchPath) == 0; }));
  loop_.RunUntil([] { return false; }, 1s);
  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"");
  EXPECT_TRUE(popup_->Messages().empty()) << "the search waited past the stall bound";
}

// A failed answer posts nothing, and the next keyword's answer is posted.
TEST_F(SearchTaskMgrTest, AFailedOrEmptyAnswerPostsNothingAndTheNextOneDoes) {
  devportal::PlanCatalogueReplies({{500, "{}"}, {200, ""}, {0, ""}});
  std::size_t calls = 0;
  for (const wchar_t* keyword : {L"微信", L"微信", L"微信"}) {
    EXPECT_TRUE(manager_->QueueSearch(keyword));
    ASSERT_TRUE(vztest::Eventually([&] { return SearchedKeywords().size() == calls + 1; }));
    ++calls;
  }
  ASSERT_TRUE(HearAtLeast(1));
  loop_.RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(SearchedKeywords().size(), 3u);
  EXPECT_EQ(ReplyKeywords(), std::vector<std::wstring>{L"微信"});
}

TEST_F(SearchTaskMgrTest, APopUpClosedWhileTheAnswerIsHeldWaitsForNothingAndGetsNothing) {
  ASSERT_TRUE(manager_->RestartWorker());
  devportal::HoldRequests(kSearchPath, true);
  EXPECT_TRUE(manager_->QueueSearch(L"音乐"));
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(kSearchPath) == 1; }));

  // The pop-up closes: its destructor stops the worker without waiting for the portal.
  const auto before = std::chrono::steady_clock::now();
  manager_->StopWorker();
  popup_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_TRUE(vztest::Eventually([&] { return !manager_->HasRunningWorker(); })) << "the worker did not end";
  devportal::HoldRequests(kSearchPath, false);

  // The next pop-up gets a fresh worker that answers it, and nothing of the old search.
  popup_ = std::make_unique<windows_test::MainWindowStandIn>();
  ASSERT_TRUE(manager_->RestartWorker());
  manager_->SetTargetWindow(popup_->hwnd());
  EXPECT_TRUE(manager_->QueueSearch(L"钉钉"));
  ASSERT_TRUE(HearAtLeast(1));
  loop_.RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(ReplyKeywords(), std::vector<std::wstring>{L"钉钉"});
}

TEST_F(SearchTaskMgrTest, AnAnswerForAWindowThatIsGoneIsDropped) {
  devportal::HoldRequests(kSearchPath, true);
  EXPECT_TRUE(manager_->QueueSearch(L"音乐"));
  ASSERT_TRUE(vztest::Eventually([] { return devportal::HeldRequests(kSearchPath) == 1; }));
  const HWND gone = popup_->hwnd();
  popup_.reset();  // the window is destroyed; the worker still names it
  devportal::HoldRequests(kSearchPath, false);
  ASSERT_TRUE(vztest::Eventually([] { return devportal::CatalogueCalls().size() == 1; }));
  loop_.RunUntil([] { return false; }, 300ms);
  EXPECT_FALSE(kit::IsWindow(gone));
  popup_ = std::make_unique<windows_test::MainWindowStandIn>();
  EXPECT_TRUE(popup_->Messages().empty());
}

}  // namespace
