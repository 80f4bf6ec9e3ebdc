// The windows the main window opens from its own controls: settings from the menu, feedback from its button, and
// the hot-word and search pop-ups under the search box, each opened by real input through the X server.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "devportal/icons/icon_routes.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/list_box.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/windows_manager.h"
#include "service/usage_events.h"
#include "shell/cef_form_test_fixture.h"
#include "windows/searchlist_item.h"

namespace cef_form_test {
namespace {

ui::WindowImplBase* ShownWindow(const std::wstring& class_name) {
  for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(class_name)) {
    if (window->IsWindowVisible()) return window;
  }
  return nullptr;
}

class WindowsTest : public CefFormTest {
 protected:
  // The catalogue's logos come from the portal's picture host.
  static void SetUpTestSuite() {
    extra_routes_ = devportal::RegisterIconRoutes;
    CefFormTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    CefFormTest::TearDownTestSuite();
    extra_routes_ = nullptr;
  }
  void SetUp() override {
    CefFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  }
  void TearDown() override {
    for (const wchar_t* name : {L"Setting", L"Feedback", L"Hotword", L"SearchList"}) {
      for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(name)) {
        window->Close();
      }
    }
    RunFor(300ms);
    CefFormTest::TearDown();
  }
  // Waits for a shown window of the class; the main window waits for it when it is fake-modal.
  void ExpectModalOpened(const std::wstring& class_name) {
    ui::WindowImplBase* window = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (window = ShownWindow(class_name)) != nullptr; }))
        << "no " << platform::text::WideToUtf8(class_name) << " window showed";
    EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the main window waits for it";
    window->Close();
    EXPECT_TRUE(RunUntil([&] { return ui::IsWindowEnabled(hwnd_); }));
  }
};

TEST_F(WindowsTest, TheMenusSettingsAndTheFeedbackButtonOpenTheirWindowsOverTheMainWindow) {
  driver_->Click(L"btn_menu");
  ui::WindowImplBase* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (menu = ShownWindow(L"NIM_DUILIB_MENU_WINDOW")) != nullptr; }));
  {
    kit::test::RealDriver in_menu(menu);
    in_menu.Click(L"setting");
  }
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Setting"));

  devportal::ClearClientServiceCalls();
  driver_->Click(L"btn_feedback");
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Feedback"));
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), ::testing::Contains("6/49"));
}

TEST_F(WindowsTest, TheSearchBoxOpensTheHotWordsWhenEmptyAndTheSearchListAfterTyping) {
  driver_->Click(L"edit_search_def");
  ui::WindowImplBase* hot_words = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (hot_words = ShownWindow(L"Hotword")) != nullptr; }))
      << "the empty box opened no hot words";
  const ui::UiRect hint = form_->FindControl(L"edit_search_def")->GetPos();
  EXPECT_GE(hot_words->GetWindowRect(false).top, form_->ClientToScreen({hint.left, hint.top + 20}).y);
  // Over the main window, not under it: X shows the pop-up's own paint.
  kit::test::RealDriver(hot_words).ExpectShowsItsPaint();

  driver_->Type(L"音乐");
  ui::WindowImplBase* search_list = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (search_list = ShownWindow(L"SearchList")) != nullptr; }))
      << "the pause opened no search list";
  auto* rows = dynamic_cast<ui::ListBox*>(search_list->FindControl(L"list_search"));
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(RunUntil([&] { return rows->GetCount() > 0; })) << "no answer reached the search list";
  kit::test::RealDriver(search_list).ExpectShowsItsPaint();
  EXPECT_EQ(ShownWindow(L"Hotword"), nullptr) << "the hot words make way for it";
  EXPECT_EQ(dynamic_cast<ui::RichEdit*>(form_->FindControl(L"edit_search"))->GetText(), L"音乐");
}

// A pause in typing searches once: the pause's timer fires once, however long the pop-up then stays. The pop-up
// reports the search (usage event 6, 47: the word and how many were found), and each row's icon, fetched by the
// icon cache for the main window, reaches the row through the main window; its other icon notices do not.
TEST_F(WindowsTest, APauseInTypingSearchesOnceReportsItAndTheRowsGetTheirIcons) {
  constexpr char kSearchPath[] = "/halvoDown/GetSoftSearchItems.jhtml";
  const auto searches = [&] {
    std::size_t count = 0;
    for (const devportal::CatalogueCall& call : devportal::CatalogueCalls()) count += call.path == kSearchPath;
    return count;
  };
  driver_->Click(L"edit_search_def");
  ASSERT_TRUE(RunUntil([] { return ShownWindow(L"Hotword") != nullptr; }));
  devportal::ClearCatalogueCalls();
  devportal::ClearClientServiceCalls();
  driver_->Type(L"音乐");
  ui::WindowImplBase* search_list = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (search_list = ShownWindow(L"SearchList")) != nullptr; }));
  auto* rows = dynamic_cast<ui::ListBox*>(search_list->FindControl(L"list_search"));
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(RunUntil([&] { return rows->GetCount() > 0; })) << "no answer reached the search list";
  RunFor(1500ms);  // five times the pause
  EXPECT_EQ(searches(), 1u) << "the pause's timer fired more than once";

  const auto search_events = [] {
    std::vector<std::string> details;
    for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
      if (call.path == "zqrclient/reportlog" && call.params.at("etid") == "6" && call.params.at("eid") == "47") {
        details.push_back(service::testing::PercentDecode(call.params.at("detail")));
      }
    }
    return details;
  };
  EXPECT_TRUE(RunUntil([&] { return !search_events().empty(); })) << "the search was not reported";
  const int found = static_cast<int>(rows->GetCount());
  EXPECT_THAT(search_events(), ::testing::ElementsAre(service::MakeSearchEventDetail(L"音乐", found)));

  const std::wstring cache = QDownloadIconMgr::GetInstance().IconCacheFolder();
  const auto icon_of = [&](std::size_t i) {
    auto* row = dynamic_cast<SearchlistItem*>(rows->GetItemAt(i));
    ui::Control* image = row ? row->FindSubControl(L"soft_image") : nullptr;
    return image ? image->GetBkImage() : L"<no icon control>";
  };
  const auto cached_icon = [&](std::size_t i) {
    return cache + std::to_wstring(dynamic_cast<SearchlistItem*>(rows->GetItemAt(i))->GetSoftId()) + L".png";
  };
  ASSERT_TRUE(RunUntil([&] {
    for (std::size_t i = 0; i < rows->GetCount(); ++i) {
      if (icon_of(i) != cached_icon(i)) return false;
    }
    return true;
  })) << "the first row shows " << platform::text::WideToUtf8(icon_of(0));

  // The icon cache's notices for the hot words and the downloads are not the search rows'.
  auto* first = dynamic_cast<SearchlistItem*>(rows->GetItemAt(0));
  const auto soft_id = static_cast<WPARAM>(first->GetSoftId());
  first->SetIcon(L"");
  for (LPARAM other : {LPARAM{0}, LPARAM{2}, LPARAM{3}}) {
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_ICON_READY, soft_id, other));
  }
  RunFor(300ms);
  EXPECT_EQ(icon_of(0), L"");
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_ICON_READY, soft_id, 1));
  EXPECT_TRUE(RunUntil([&] { return icon_of(0) == cached_icon(0); }));
}

}  // namespace
}  // namespace cef_form_test
