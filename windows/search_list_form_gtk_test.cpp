// The search pop-up as a user meets it: a real toplevel on the X server fed by its worker from the devportal's
// catalogue, real pointer moves over its rows and real clicks, and the answers a broken portal gives.
#include "windows/search_list_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/catalogue/request_pace.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "windows/search_task_mgr.h"
#include "windows/search_window_fixture.h"
#include "windows/searchlist_item.h"
#include "windows/show_at_anchor.h"

namespace {

using windows_test::Heard;
using windows_test::SearchPortalEnvironment;

// This is the catalogue route the worker's searches reach; the test that holds a request in flight
// names it.
constexpr const char* kSearchPath = "/halvoDown/GetSoftSearchItems.jhtml";

class SearchListFormTest : public windows_test::SearchWindowTest {
 protected:
  void SetUp() override {
    SearchWindowTest::SetUp();
    SearchPortalEnvironment::ForgetPortalState();
  }
  void TearDown() override {
    // Request pacing set by a test is cleared before the base fixture tears down.
    devportal::ClearRequestPace();
    SearchWindowTest::TearDown();
  }

  // Opens the pop-up as the main window does: the test's main window is its owner, and the anchor
  // defaults to (300, 200).
  SearchListForm* Open(const std::wstring& keyword, ui::CPoint anchor = {300, 200}) {
    auto* form = new SearchListForm(anchor, kPopupAnchorFlags, main_->hwnd(), keyword);
    EXPECT_NE(form->Create(main_->hwnd(), L"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW), nullptr);
    form->ShowAtAnchor();
    return form;
  }
  static ui::ListBox* List(SearchListForm* form) { return dynamic_cast<ui::ListBox*>(form->FindControl(L"list_search")); }
  static SearchlistItem* Row(SearchListForm* form, std::size_t i) {
    return dynamic_cast<SearchlistItem*>(List(form)->GetItemAt(i));
  }
  // True once the list holds exactly count rows within RunUntil's wait.
  bool RowsShown(SearchListForm* form, std::size_t count) {
    return RunUntil([&] { return List(form)->GetCount() == count; });
  }
  // The icons the pop-up asked for, once cached, shown as the main window shows them.
  void ShowIcons(SearchListForm* form, std::initializer_list<int> ids) {
    ASSERT_TRUE(IconsCached(ids));
    for (int id : ids) form->OnSoftIconReady(id);
  }
  // The pop-up counts as closed once its handle maps to no window object.
  bool Closed(HWND popup) { return RunUntil([&] { return ui::WindowImplBase::FromHandle(popup) == nullptr; }); }
};

TEST_P(SearchListFormTest, ShowsARowPerResultSizedToThemWithTheHoveredRowsButton) {
  SearchListForm* form = Open(L"qq");
  windows_test::RowDriver d(form);
  ASSERT_TRUE(RowsShown(form, 2));
  ShowIcons(form, {1002, 1003});
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"QQ音乐");
  EXPECT_EQ(Row(form, 1)->GetSoftName(), L"腾讯QQ");
  d.Settle();
  const ui::UiRect content = form->GetWindowRect(false);
  EXPECT_EQ(content.left, 300);
  // The client area's left edge is the anchor x (300). The outer top is 201, one below the anchor
  // y of 200.
  EXPECT_EQ(form->GetWindowRect(true).top, 201);
  // The design sizes are scaled by the suite's scale: at 150, the 155 units of height become
  // ScaleInt(155).
  EXPECT_EQ(content.Width(), ui::DpiManager::ScaleInt(273));
  EXPECT_EQ(content.Height(), ui::DpiManager::ScaleInt(60 * 2 + 35));

  // The pointer over the second row shows its button only; leaving the row hides it again.
  auto* first = dynamic_cast<ui::Button*>(Row(form, 0)->FindSubControl(L"btn_search_install"));
  auto* second = dynamic_cast<ui::Button*>(Row(form, 1)->FindSubControl(L"btn_search_install"));
  d.HoverControl(Row(form, 0));
  ASSERT_TRUE(RunUntil([&] { return first->IsVisible(); }));
  d.HoverControl(Row(form, 1));
  ASSERT_TRUE(RunUntil([&] { return second->IsVisible() && !first->IsVisible(); }));
  // Waiting out the fades means the picture compared with the reference is the settled one.
  RunFor(std::chrono::milliseconds(600));  // both fades over
  ExpectNoMissingGlyph(*form);
  d.ExpectShows(WINDOWS_TESTDATA, ReferenceName("search_list"), WINDOWS_TEST_OUTPUT);
  d.Leave();
  EXPECT_TRUE(RunUntil([&] { return !second->IsVisible(); }));
}

TEST_P(SearchListFormTest, RowsAndTheirButtonsTellTheMainWindowAndNoResultCloses) {
  SearchListForm* form = Open(L"exe");
  const HWND popup = form->GetHWND();
  windows_test::RowDriver d(form);
  // This keyword yields at least six results; the window must be sized for exactly six rows.
  ASSERT_TRUE(RowsShown(form, SearchListForm::kMaxRows));
  d.Settle();
  EXPECT_EQ(form->GetWindowRect(false).Height(), ui::DpiManager::ScaleInt(60 * 6 + 35));
  const std::wstring third = Row(form, 2)->GetSoftName();
  const auto thirdId = static_cast<WPARAM>(Row(form, 2)->GetSoftId());

  d.ClickControl(Row(form, 2));
  // A row click sends the set-text message with the row's name and then posts the page message
  // with the row's id and lParam 0.
  ASSERT_TRUE(RunUntil([&] { return main_->Messages().size() >= 2; }));
  EXPECT_EQ(main_->Messages(), (std::vector<Heard>{{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 0, third},
                                                    {WM_ZEDAROV_OPEN_SOFT_PAGE, thirdId, 0, L""}}));
  main_->Clear();

  d.HoverControl(Row(form, 0));
  auto* button = dynamic_cast<ui::Button*>(Row(form, 0)->FindSubControl(L"btn_search_install"));
  ASSERT_TRUE(RunUntil([&] { return button->IsVisible(); }));
  d.ClickControl(button);
  ASSERT_TRUE(RunUntil([&] { return main_->Messages().size() >= 2; }));
  // The row's install button sends the same pair, except that the page message has lParam 1.
  EXPECT_EQ(main_->Messages(),
            (std::vector<Heard>{{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 0, Row(form, 0)->GetSoftName()},
                                {WM_ZEDAROV_OPEN_SOFT_PAGE, static_cast<WPARAM>(Row(form, 0)->GetSoftId()), 1, L""}}));

  // The user types on: the main window points the worker at this pop-up and queues the text; nothing matches.
  form->SetKeyword(L"没有这样的软件");
  // This is the order the main window uses after SetKeyword: aim the worker, then queue. A reply
  // without results must close the pop-up.
  CSearchTaskMgr::GetInstance().SetTargetWindow(popup);
  CSearchTaskMgr::GetInstance().QueueSearch(L"没有这样的软件");
  EXPECT_TRUE(Closed(popup)) << "a search without results left the pop-up open";
}

// A failed status or an empty body leaves the two rows shown, while any body that parses to no
// usable software closes the pop-up.
TEST_P(SearchListFormTest, BrokenAnswersKeepTheRowsOrCloseThePopUp) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool closes;
  } const cases[] = {
      {"the portal fails", 500, R"({"softwares":[]})", false},
      {"an empty answer", 200, "", false},
      {"not JSON", 200, "<html>网关超时</html>", true},
      {"an array", 200, "[1,2]", true},
      {"no softwares", 200, R"({"keyword":"qq","totalCount":3})", true},
      {"softwares of the wrong type", 200, R"({"keyword":"qq","softwares":"QQ音乐"})", true},
      {"no download link anywhere", 200,
       R"({"keyword":"qq","softwares":[{"softname":"QQ音乐","filename":"a.exe","downurl":"","softid":1002},
                                     {"softname":"腾讯QQ","filename":"b.exe","softid":1003}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchListForm* form = Open(L"qq");
    const HWND popup = form->GetHWND();
    {
      windows_test::RowDriver d(form);
      ASSERT_TRUE(RowsShown(form, 2));
      // Only the next catalogue reply is planned, so the pop-up's first search above got the
      // default answer.
      devportal::PlanCatalogueReplies({{c.status, c.body}});
      CSearchTaskMgr::GetInstance().QueueSearch(L"qq");
      if (c.closes) {
        EXPECT_TRUE(Closed(popup));
        continue;
      }
      // Waiting for the second catalogue call proves the planned reply was fetched before the rows
      // are checked.
      ASSERT_TRUE(RunUntil([] { return devportal::CatalogueCalls().size() >= 2; }));
      // The extra pumping gives any wrongly posted close time to take effect.
      RunFor(std::chrono::milliseconds(300));
      ASSERT_EQ(ui::WindowImplBase::FromHandle(popup), form);
      EXPECT_EQ(List(form)->GetCount(), 2u) << "the rows went";
    }
    // Each surviving pop-up is closed and the portal's calls are forgotten, so the next case again
    // counts from a fresh first call.
    form->Close();
    ASSERT_TRUE(Closed(popup));
    devportal::ClearCatalogueCalls();
  }
}

// A reply the worker posted just before a newer keyword was queued answers a question no longer asked: the pop-up
// keeps what it shows, and the newest keyword's reply is shown.
TEST_P(SearchListFormTest, AReplyToAnOlderKeywordIsNotShown) {
  SearchListForm* form = Open(L"qq");
  windows_test::RowDriver d(form);
  ASSERT_TRUE(RowsShown(form, 2));
  const std::wstring older =
      LR"({"keyword":"钉","totalCount":1,"softwares":[{"softname":"钉钉","filename":"d.exe",)"
      LR"("downurl":"https://example.invalid/d.exe","filelogo":"","softid":0}]})";
  // The reply is posted with search number 0, which is not the latest search, so it must be
  // dropped.
  ASSERT_TRUE(kit::PostMessage(form->GetHWND(), WM_ZEDAROV_SEARCH_RESULT, kit::MakeHeapText(older), 0));
  RunFor(std::chrono::milliseconds(300));
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"QQ音乐");
  // Only the real, newer search brings the single row.
  CSearchTaskMgr::GetInstance().QueueSearch(L"钉钉");
  ASSERT_TRUE(RowsShown(form, 1));
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"钉钉");
}

TEST_P(SearchListFormTest, AHugeAnswerShowsTheRowsAskedFor) {
  std::string body = R"({"keyword":"软件","totalCount":5000,"softwares":[)";
  // Builds 5000 results in one body, none with an id; the pop-up still shows only six rows.
  for (int i = 0; i < 5000; ++i) {
    body += (i ? "," : "") + std::string(R"({"softname":"软件)") + std::to_string(i) +
            R"(","filename":"s.exe","downurl":"https://example.invalid/s.exe","filelogo":"","softid":0})";
  }
  body += "]}";
  devportal::PlanCatalogueReplies({{200, body}});
  SearchListForm* form = Open(L"软件");
  windows_test::RowDriver d(form);
  ASSERT_TRUE(RowsShown(form, SearchListForm::kMaxRows));
  d.Settle();
  EXPECT_EQ(form->GetWindowRect(false).Height(), ui::DpiManager::ScaleInt(60 * 6 + 35));
  // Results without an id show the default icon and ask for none.
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"软件0");
}

TEST_P(SearchListFormTest, AnAnswerArrivingAfterThePopUpClosedIsDropped) {
  // The request is held so that the first search is still in flight when the pop-up closes.
  devportal::HoldRequests(kSearchPath, true);
  SearchListForm* form = Open(L"音乐");
  const HWND popup = form->GetHWND();
  ASSERT_TRUE(RunUntil([] { return devportal::HeldRequests(kSearchPath) == 1; }));
  form->Close();
  ASSERT_TRUE(Closed(popup));
  devportal::HoldRequests(kSearchPath, false);
  // This gives the released reply time to come back to a closed handle; nothing may reach the main
  // window.
  RunFor(std::chrono::milliseconds(500));
  // A new pop-up works as before.
  form = Open(L"钉钉");
  windows_test::RowDriver d(form);
  ASSERT_TRUE(RowsShown(form, 1));
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"钉钉");
  EXPECT_TRUE(main_->Messages().empty());
}

TEST_P(SearchListFormTest, APopUpOpenedRightAfterAnotherClosedKeepsItsWorker) {
  // The main window closes the pop-up and opens the next one at once: the closed one goes (and is deleted) while
  // the next one's worker already runs.
  SearchListForm* form = Open(L"qq");
  const HWND closed = form->GetHWND();
  ASSERT_TRUE(RowsShown(form, 2));
  form->Close();
  // The next pop-up opens before the old one is gone, so its InitWindow restarts and re-aims the
  // worker while the closed pop-up is still being deleted.
  form = Open(L"钉钉");
  ASSERT_TRUE(Closed(closed));
  windows_test::RowDriver d(form);
  ASSERT_TRUE(RowsShown(form, 1)) << "the new pop-up's search never came";
  EXPECT_EQ(Row(form, 0)->GetSoftName(), L"钉钉");
  // And the user types on.
  CSearchTaskMgr::GetInstance().SetTargetWindow(form->GetHWND());
  CSearchTaskMgr::GetInstance().QueueSearch(L"音乐");
  ASSERT_TRUE(RowsShown(form, 2));
  EXPECT_EQ(Row(form, 1)->GetSoftName(), L"网易云音乐");
}

// Each test runs at 100 and 150, with the suffix At100 or At150.
INSTANTIATE_TEST_SUITE_P(Scales, SearchListFormTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

}  // namespace
