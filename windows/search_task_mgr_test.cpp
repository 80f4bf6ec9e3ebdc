// The search worker against the devportal's catalogue over TLS: keywords typed faster than the answers come, a
// portal that fails or holds its answer, and a pop-up that goes away while a search runs.
#include "windows/search_task_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/catalogue/request_pace.h"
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

TEST_F(SearchTaskMgrTest, KeysFasterThanTheAnswersAreAllSearchedInOrder) {
  ASSERT_TRUE(manager_->RestartWorker());
  // Each answer takes a while; the user types on meanwhile.
  devportal::SetRequestDelay(kSearchPath, 150ms);
  for (const wchar_t* keyword : {L"q", L"qq", L"qq音", L"", L"qq音乐"}) EXPECT_TRUE(manager_->QueueSearch(keyword));
  EXPECT_FALSE(manager_->QueueSearch(nullptr));
  ASSERT_TRUE(HearAtLeast(4));
  loop_.RunUntil([] { return false; }, 300ms);
  // The empty keyword is not sent; every other one is, once, in order, and its reply reaches the pop-up.
  EXPECT_EQ(SearchedKeywords(), (std::vector<std::string>{"q", "qq", "qq音", "qq音乐"}));
  EXPECT_EQ(ReplyKeywords(), (std::vector<std::wstring>{L"q", L"qq", L"qq音", L"qq音乐"}));
  const SearchReply last = ReadSearchReply(popup_->Messages().back().text);
  ASSERT_EQ(last.results.size(), 1u);
  EXPECT_EQ(last.results[0].softName, L"QQ音乐");
}

TEST_F(SearchTaskMgrTest, AFailedOrEmptyAnswerPostsNothingAndTheNextOneDoes) {
  devportal::PlanCatalogueReplies({{500, "{}"}, {200, ""}, {0, ""}});
  for (const wchar_t* keyword : {L"微信", L"微信", L"微信"}) EXPECT_TRUE(manager_->QueueSearch(keyword));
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
