// The main window's tabs, page history, back button, page commands and menu, driven through the X server as a
// user does it.
#include <gmock/gmock.h>

#include "foundation/messages/window_messages.h"
#include "kit/ui/option.h"
#include "kit/windows/windows_manager.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"

namespace cef_form_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TabsTest : public CefFormTest {
 protected:
  // SetUp runs the base fixture first and then opens and drives the main window, so every test
  // body starts on the portal root tab; a fatal failure while opening stops the test before its
  // body.
  void SetUp() override {
    CefFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  }

  // Clicks a tab (or any control) and, for a catalogue page, waits until that page has loaded.
  void ClickAndWaitFor(const wchar_t* control, const std::string& path) {
    // The count of load records is taken before the click, so WaitForLoadOf waits for a load that
    // follows this click and not an earlier one of the same path, as when the current tab is
    // clicked again.
    const std::size_t loads = Records("loaded").size();
    driver_->Click(control);
    ASSERT_TRUE(WaitForLoadOf(path, loads)) << "no load of " << path;
  }
  bool WaitForShown(const std::wstring& url) {
    // Both conditions are needed: the shown URL can match while the browser is still loading it,
    // so a test would otherwise go on before the page has finished.
    return RunUntil([&] { return ShownUrl() == url && !form_->BrowserControl()->GetBrowser()->IsLoading(); });
  }
};

TEST_F(TabsTest, EachTabShowsItsPageSelectsItsOptionAndReportsTheClick) {
  struct Case {
    const wchar_t* option;
    const char* path;  // null: a native page
    int code;
    const char* event;
  };
  // Each code and usage event belongs to its tab; the two native pages have no path and take the
  // other branch, and the table ends on the root tab, whose code is 1100.
  const Case cases[] = {
      {L"opt_game", "/chengchuanguanjiagame/", 1200, "6/39"},
      {L"opt_office", "/chengchuanguanjiaoffice/", 1300, "6/40"},
      {L"opt_all", "/chengchuanguanjia/cate24981.html", 1400, "6/41"},
      {L"opt_pdf_convert", "/chengchuanguanjia/pdf.html", 1500, "6/42"},
      {L"opt_ppt", "/chengchuanguanjia/ppt.html", 1600, "6/43"},
      {L"opt_update", "/chengchuanguanjia/upgrade.html", 1700, "6/44"},
      {L"opt_uninstall", nullptr, 1800, "6/45"},
      {L"opt_clean", nullptr, 1900, "6/65"},
      {L"opt_necessary", "/chengchuanguanjiabibei/", 2000, "6/66"},
      {L"opt_recommend", "/chengchuanguanjia/", 1100, "6/38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.option));
    // Service calls are cleared for each case, so the single event that ElementsAre demands is
    // this click's own.
    devportal::ClearClientServiceCalls();
    if (c.path) {
      ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(c.option, c.path));
      EXPECT_TRUE(RunUntil([&] { return Visible(L"cef_control") && !Visible(L"vbox_loading"); }));
      EXPECT_FALSE(Visible(L"main_uninstall"));
      EXPECT_FALSE(Visible(L"main_clean"));
      EXPECT_TRUE(Visible(L"main_head_box"));
    } else {
      // A native page has no load to wait for; its panels are checked straight after the click.
      driver_->Click(c.option);
      EXPECT_FALSE(Visible(L"cef_control"));
      EXPECT_EQ(Visible(L"main_uninstall"), c.code == 1800);
      EXPECT_EQ(Visible(L"main_clean"), c.code == 1900);
      // The clean page keeps the main head box while the uninstall page swaps in its own: for
      // 1800, main_uninstall and main_uninstall_head_box are visible and main_head_box is hidden;
      // for 1900 it is the other way round.
      EXPECT_EQ(Visible(L"main_head_box"), c.code == 1900);
      EXPECT_EQ(Visible(L"main_uninstall_head_box"), c.code == 1800);
    }
    EXPECT_EQ(form_->CurrentPageCode(), c.code);
    EXPECT_TRUE(Selected(c.option));
    // The usage report may come after the click's other effects, so the test waits until the list
    // fills before checking it.
    EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
    EXPECT_THAT(UsageEvents(), ElementsAre(c.event));
  }
}

TEST_F(TabsTest, TheHistoryHoldsThePagesLeftAndTheBackButtonWalksIt) {
  EXPECT_FALSE(form_->FindControl(L"btn_back")->IsEnabled()) << "the portal root on its own tab";
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_game", "/chengchuanguanjiagame/"));
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_office", "/chengchuanguanjiaoffice/"));
  // The history holds only the pages left behind: after root, then game, then office, it holds
  // root (1100) and game (1200), and not the office page being shown.
  EXPECT_THAT(form_->PageHistoryEntries(),
              ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")},
                          PageHistoryEntry{1200, Url("/chengchuanguanjiagame/")}));
  EXPECT_TRUE(form_->FindControl(L"btn_back")->IsEnabled());

  // The current tab clicked again loads its page once more and records nothing.
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_office", "/chengchuanguanjiaoffice/"));
  EXPECT_EQ(form_->PageHistoryEntries().size(), 2u);

  // Back: the browser goes back a page; at its load start the entry of that page leaves the history and its tab is
  // selected again.
  const std::size_t loads = Records("loaded").size();
  // After back, the game entry leaves the history and only the root remains, with the game tab
  // selected again.
  driver_->Click(L"btn_back");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjiagame/", loads));
  EXPECT_THAT(form_->PageHistoryEntries(), ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")}));
  EXPECT_TRUE(Selected(L"opt_game"));
  EXPECT_EQ(form_->CurrentPageCode(), 1200);
}

TEST_F(TabsTest, TheUninstallPageIsNeverInTheHistoryNorTheLastPageBeforeItTwice) {
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_game", "/chengchuanguanjiagame/"));
  // The uninstall page leaves no entry, and game is not recorded a second time on leaving it: the
  // history stays root and game.
  driver_->Click(L"opt_uninstall");
  EXPECT_THAT(form_->PageHistoryEntries(),
              ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")},
                          PageHistoryEntry{1200, Url("/chengchuanguanjiagame/")}));
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_recommend", "/chengchuanguanjia/"));
  // Returning to the root tab empties the history, so back is disabled again.
  EXPECT_TRUE(RunUntil([&] { return form_->PageHistoryEntries().empty(); }))
      << "the portal root on its own tab clears the history";
  EXPECT_FALSE(form_->FindControl(L"btn_back")->IsEnabled());
}

// A software page opened from the command line sits on the root's tab without being its page: back shows the root.
TEST_F(TabsTest, BackWithNothingToGoBackToShowsTheCurrentTabsOwnPage) {
  // The driver is dropped before its window is destroyed, and services and records are reset so
  // that the second start counts its loads from nothing.
  driver_.reset();
  kit::DestroyWindow(hwnd_);
  RunFor(200ms);
  StopServices();
  records_.clear();
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive(L"-download=42"));
  // The page opened by -download=42 enables back even though the history stays empty; back then
  // loads the root itself and reports event 6/46.
  ASSERT_TRUE(RunUntil([&] { return form_->FindControl(L"btn_back")->IsEnabled(); }));
  devportal::ClearClientServiceCalls();
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"btn_back", "/chengchuanguanjia/"));
  EXPECT_THAT(form_->PageHistoryEntries(), IsEmpty());
  EXPECT_TRUE(RunUntil([&] { return !form_->FindControl(L"btn_back")->IsEnabled(); }));
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), ElementsAre("6/46"));
}

TEST_F(TabsTest, PageCommandsOfASecondStartSwitchPagesAndLoadSoftwarePages) {
  std::size_t loads = Records("loaded").size();
  // Remote command 2 loads the update page with autoupdate=1 and leaves no pending page, so a
  // later click on the update tab loads the plain upgrade.html.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_REMOTE_COMMAND, 2, 0));
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/upgrade.html?autoupdate=1", loads));
  EXPECT_TRUE(Selected(L"opt_update"));
  EXPECT_EQ(form_->PendingPage(), L"");
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_game", "/chengchuanguanjiagame/"));
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_update", "/chengchuanguanjia/upgrade.html"))
      << "no page command pending any more";

  loads = Records("loaded").size();
  // Command 4 with 55 loads 55.html?ad, keeps popad pending and stores 55 as the download value;
  // command 0 with 42 loads 42.html?install.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_REMOTE_COMMAND, 4, 55));
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/55.html?ad", loads));
  EXPECT_EQ(form_->PendingPage(), L"popad") << "popad stays pending";
  EXPECT_EQ(form_->DownloadValue(), L"55");

  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_game", "/chengchuanguanjiagame/"));
  loads = Records("loaded").size();
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_REMOTE_COMMAND, 0, 42));
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/42.html?install", loads));
}

TEST_F(TabsTest, TheCleanPageCommandStartsTheCleanerInItsDesktopModeUntilATabIsChosen) {
  // Command 3 opens the clean page, and the first clean click starts the cleaner with
  // zqrclean_desk; once another tab has been chosen, the next clean click passes zqrclean. Both
  // calls are taken together, in that order.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_REMOTE_COMMAND, 3, 0));
  ASSERT_TRUE(RunUntil([&] { return Visible(L"main_clean"); }));
  EXPECT_TRUE(Selected(L"opt_clean"));
  driver_->Click(L"btn_clean");
  ASSERT_NO_FATAL_FAILURE(ClickAndWaitFor(L"opt_game", "/chengchuanguanjiagame/"));
  driver_->Click(L"opt_clean");
  driver_->Click(L"btn_clean");
  const std::wstring cleaner = program_->ProgramFolder() + L"zqrclean.exe";
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"OPEN", cleaner, L"zqrclean_desk"}, {L"OPEN", cleaner, L"zqrclean"}}));
}

TEST_F(TabsTest, SoftwarePageRequestsLoadTheirInstallView) {
  // An lparam of 1 adds install&showpop=0 to the software page's URL; 0 loads the bare page.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_OPEN_SOFT_PAGE, 42, 1));
  EXPECT_TRUE(WaitForShown(Url("/chengchuanguanjia/42.html?install&showpop=0")));
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_OPEN_SOFT_PAGE, 55, 0));
  EXPECT_TRUE(WaitForShown(Url("/chengchuanguanjia/55.html")));
}

TEST_F(TabsTest, TheMenuOpensUnderItsButtonAndItsItemsAct) {
  devportal::ClearClientServiceCalls();
  driver_->Click(L"btn_menu");
  ui::WindowImplBase* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    std::vector<ui::WindowImplBase*> menus =
        nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"NIM_DUILIB_MENU_WINDOW");
    // The last menu window of that class is taken as the one just opened.
    menu = menus.empty() ? nullptr : menus.back();
    return menu && menu->IsWindowVisible();
  }));
  const ui::UiRect button = form_->FindControl(L"btn_menu")->GetPos();
  // The menu opens at the button's left edge, 30 pixels below its top, converted to screen
  // coordinates.
  const ui::CPoint anchor = form_->ClientToScreen({button.left, button.top + 30});
  EXPECT_EQ(menu->GetWindowRect(false).left, anchor.x);
  EXPECT_EQ(menu->GetWindowRect(false).top, anchor.y);
  EXPECT_FALSE(menu->FindControl(L"update")->IsVisible()) << "hidden by the skin";
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), ElementsAre("6/51"));

  {
    kit::test::RealDriver in_menu(menu);
    // The driver lives only within this block, so it is gone before the recorded shell calls are
    // checked.
    in_menu.Click(L"website");
  }
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", Url("/"), L""}}));

  // The menu is opened again for the next item.
  driver_->Click(L"btn_menu");
  ASSERT_TRUE(RunUntil([&] {
    std::vector<ui::WindowImplBase*> menus =
        nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"NIM_DUILIB_MENU_WINDOW");
    menu = menus.empty() ? nullptr : menus.back();
    return menu && menu->IsWindowVisible();
  }));
  {
    kit::test::RealDriver in_menu(menu);
    in_menu.Click(L"about");
  }
  ui::WindowImplBase* about = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    about = nim_comp::WindowsManager::GetInstance().GetWindow(L"About", L"About");
    return about && about->IsWindowVisible();
  }));
  EXPECT_EQ(about->GetOwner(), hwnd_);
  EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the About window is fake-modal";
  // The handle is kept so that closing can be checked through FromHandle; the About pointer is not
  // used after Close.
  const HWND about_hwnd = about->GetHWND();
  about->Close(IDCLOSE);
  // Closing the About window must both remove it and enable the main window again.
  EXPECT_TRUE(RunUntil([&] { return !ui::WindowImplBase::FromHandle(about_hwnd) && ui::IsWindowEnabled(hwnd_); }));
}

}  // namespace
}  // namespace cef_form_test
