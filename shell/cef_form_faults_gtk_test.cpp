// The main window when things go wrong around it: tab clicks and back while a page still loads, the portal down at
// the start or going down during a load, the page's process dying, pictures or the whole skin missing.
#include <gmock/gmock.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "browser/browser_test_host.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/option.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"

namespace cef_form_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string PageFile(const std::string& path) {
  std::ifstream file(std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "test-pages" / path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class FaultsTest : public CefFormTest {
 protected:
  static void SetUpTestSuite() {
    // The office tab's page answers only after a while, so there is time to act during its load. The PPT tab's page
    // answers at once and says so, but its picture waits while the test holds it: the page is shown, its load goes on.
    extra_routes_ = [](httplib::Server& server, const devportal::ServerOptions&) {
      server.Get("/chengchuanguanjiaoffice/", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content(PageFile("chengchuanguanjiaoffice/index.html"), "text/html; charset=utf-8");
      });
      server.Get("/chengchuanguanjia/ppt.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><html><head><meta charset=\"utf-8\">"
                             "<script src=\"/main-window-harness.js\"></script></head><body><h1>PPT</h1>"
                             "<script>report('shown', location.href);</script><img src=\"/held-picture.png\">"
                             "</body></html>",
                             "text/html; charset=utf-8");
      });
      server.Get("/held-picture.png", [](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 300 && picture_held_.load(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        response.status = 404;
      });
    };
    CefFormTest::SetUpTestSuite();
  }

  void TearDown() override {
    AimSettingsAtPortal();
    CefFormTest::TearDown();
  }
  // Opens the window without waiting for a page of the harness (the render processes know only the suite's portal).
  void OpenBare() {
    form_ = new CefForm(L"");
    hwnd_ = form_->Create(nullptr, CefForm::kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                          false);
    ASSERT_NE(hwnd_, nullptr);
    form_->CenterWindow();
    form_->ShowWindow(true, true);
    driver_ = std::make_unique<kit::test::RealDriver>(form_);
  }

  static inline std::atomic<bool> picture_held_{false};
};

TEST_F(FaultsTest, ATabClickDuringALoadLeavesTheHistoryWithThePagesReallyShown) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  driver_->Click(L"opt_office");
  RunFor(300ms);
  ASSERT_TRUE(form_->BrowserControl()->GetBrowser()->IsLoading());
  const std::size_t loads = Records("loaded").size();
  driver_->Click(L"opt_game");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjiagame/", loads));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_EQ(form_->CurrentPageCode(), 1200);
  EXPECT_THAT(form_->PageHistoryEntries(), ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")}))
      << "the office page never showed";

  const std::size_t back_loads = Records("loaded").size();
  driver_->Click(L"btn_back");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/", back_loads));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_EQ(form_->CurrentPageCode(), 1100);
  EXPECT_TRUE(Selected(L"opt_recommend"));
  EXPECT_THAT(form_->PageHistoryEntries(), IsEmpty());
  EXPECT_FALSE(form_->FindControl(L"btn_back")->IsEnabled());
}

// A page whose picture is still on its way is shown already: another tab's click leaves it in the history under its
// own tab, and Back returns to it with that tab lit.
TEST_F(FaultsTest, BackAfterATabClickDuringAPagesPictureReturnsToThatPageUnderItsTab) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  picture_held_ = true;
  driver_->Click(L"opt_ppt");
  ASSERT_TRUE(WaitForRecord("shown"));
  ASSERT_TRUE(form_->BrowserControl()->GetBrowser()->IsLoading()) << "the picture still loads";
  const std::size_t loads = Records("loaded").size();
  driver_->Click(L"opt_game");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjiagame/", loads));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_THAT(form_->PageHistoryEntries(), ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")},
                                                       PageHistoryEntry{1600, Url("/chengchuanguanjia/ppt.html")}));

  picture_held_ = false;
  const std::size_t shown = Records("shown").size();
  driver_->Click(L"btn_back");
  ASSERT_TRUE(RunUntil([&] { return Records("shown").size() > shown && Idle(); }));
  EXPECT_EQ(Records("shown").back(), Quoted(portal_->TlsUrl("/chengchuanguanjia/ppt.html")));
  EXPECT_EQ(form_->CurrentPageCode(), 1600);
  EXPECT_TRUE(Selected(L"opt_ppt"));
  EXPECT_FALSE(Selected(L"opt_game"));
  EXPECT_THAT(form_->PageHistoryEntries(), ElementsAre(PageHistoryEntry{1100, Url("/chengchuanguanjia/")}));
}

TEST_F(FaultsTest, BackDuringTheFirstLoadOfATabShowsThatTabsPage) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  const std::size_t loads = Records("loaded").size();
  driver_->Click(L"opt_office");
  RunFor(200ms);
  ASSERT_TRUE(RunUntil([&] { return form_->FindControl(L"btn_back")->IsEnabled(); }));
  driver_->Click(L"btn_back");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjiaoffice/", loads));
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  EXPECT_EQ(form_->CurrentPageCode(), 1300);
  EXPECT_TRUE(Selected(L"opt_office"));
}

TEST_F(FaultsTest, WithThePortalDownTheWindowOpensSaysSoOverItsCentredPlaceAndStaysUsable) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost, L"127.0.0.1:1");
  foundation::SetProductSettingOverride(foundation::ProductSetting::ProbeUrl, L"https://127.0.0.1:1/");
  // Where the main window stands while the probe's box is up (the box shows over it, and a second start arriving
  // meanwhile would show it there).
  std::optional<ui::UiRect> window_at_box;
  kit::test::SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
    if (auto* window = ui::WindowImplBase::FromHandle(kit::FindWindow(L"DovuVoziduz", std::nullopt))) {
      window_at_box = window->GetWindowRect();
    }
    return IDOK;
  });
  ASSERT_NO_FATAL_FAILURE(OpenBare());
  EXPECT_EQ(kit::test::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(window_at_box, form_->GetWindowRect()) << "the window was in its centred place before the box came";
  ASSERT_TRUE(RunUntil([&] { return Idle(); })) << "the failed load ended like any other";
  driver_->Click(L"opt_uninstall");
  EXPECT_TRUE(Visible(L"main_uninstall"));
  EXPECT_EQ(form_->CurrentPageCode(), 1800);
}

TEST_F(FaultsTest, APortalThatGoesDownDuringALoadLeavesAUsableWindow) {
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.root = std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "test-pages";
  auto going = std::make_unique<devportal::PortalServer>(options);
  auto held = std::make_shared<std::atomic<bool>>(true);
  going->AddRoutes([held](httplib::Server& server, const devportal::ServerOptions&) {
    server.Get("/chengchuanguanjiagame/", [held](const httplib::Request&, httplib::Response& response) {
      for (int i = 0; i < 200 && held->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      response.status = 503;
    });
  });
  ASSERT_TRUE(going->Start());
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost,
                                        L"127.0.0.1:" + std::to_wstring(going->TlsPort()));
  ASSERT_NO_FATAL_FAILURE(OpenBare());
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));
  driver_->Click(L"opt_game");
  RunFor(300ms);
  ASSERT_TRUE(Visible(L"vbox_loading"));
  held->store(false);
  std::thread stop([&] { going->Stop(); });
  ASSERT_TRUE(RunUntil([&] { return Idle(); })) << "the load ended when the portal went";
  stop.join();
  driver_->Click(L"opt_office");
  ASSERT_TRUE(RunUntil([&] { return form_->CurrentPageCode() == 1300 && Idle(); }));
}

TEST_F(FaultsTest, APageWhoseProcessDiesIsShownAgainAndAnswersAgainInAWindowThatKeepsItsSize) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  ASSERT_EQ(Call("GetInterfaceVer", "{}"), R"({"ver":8})");
  const ui::UiRect placed = form_->GetWindowRect();
  // A page longer than the screen, as the portal's are.
  RunScript("document.body.style.height = '3000px'; report('long', document.body.scrollHeight);");
  ASSERT_TRUE(WaitForRecord("long"));
  const std::size_t loads = Records("loaded").size();
  const std::vector<pid_t> processes = cefrt::RenderProcessIds();
  ASSERT_FALSE(processes.empty());
  for (pid_t pid : processes) cefrt::KillRenderProcess(pid);
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/", loads)) << "the page was shown again";
  EXPECT_EQ(Call("GetInterfaceVer", "{}"), R"({"ver":8})");
  // The browser view asks for more room without its process; the window stays as the kit placed it, on X too,
  // across a change of tab.
  EXPECT_EQ(form_->GetWindowRect(), placed);
  driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);
  driver_->Click(L"opt_uninstall");
  driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);
  EXPECT_EQ(kit::test::XFactsOf(form_).rect, placed);
}

// Skins built at test build time from the program's own, each with something missing.
class DamagedSkinTest : public FaultsTest {
 protected:
  void UseSkinArchive(const char* file) {
    std::ifstream zip(file, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(zip), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes_.empty()) << file;
    ASSERT_TRUE(kit_->Open({reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()}));
  }
  void TearDown() override {
    FaultsTest::TearDown();
    kit_->Open(EmbeddedSkinArchive());
  }
  std::vector<char> bytes_;
};

TEST_F(DamagedSkinTest, MissingPicturesLeaveHolesAndAWorkingWindow) {
  ASSERT_NO_FATAL_FAILURE(UseSkinArchive(VZ_SKIN_WITHOUT_PICTURES));
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  form_->OnTimer(CefForm::kLoadingTimer);
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS,
                               kit::MakeHeapText(LR"({"progress":40,"softid":1,"state":1})"), 0));
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_COUNT, 12, 0));
  driver_->Settle();
  driver_->Click(L"opt_uninstall");
  EXPECT_TRUE(Visible(L"main_uninstall"));
  // The page's scan picture changes when the scan ends: compared once it has.
  ASSERT_TRUE(RunUntil([&] { return Visible(L"btn_rescan"); }));
  driver_->Settle();
  driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);
}

TEST_F(DamagedSkinTest, WithoutItsSkinFileTheWindowOpensEmptyAndTakesItsMessages) {
  ASSERT_NO_FATAL_FAILURE(UseSkinArchive(VZ_SKIN_WITHOUT_MAIN));
  form_ = new CefForm(L"-page=uninstall");
  hwnd_ = form_->Create(nullptr, CefForm::kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                        false);
  ASSERT_NE(hwnd_, nullptr);
  form_->ShowWindow(true, true);
  EXPECT_EQ(form_->BrowserControl(), nullptr);
  for (UINT message : {WM_ZEDAROV_DOWNLOAD_COUNT, WM_ZEDAROV_RUN_SEARCH, WM_ZEDAROV_CANCEL_DOWNLOAD,
                       WM_ZEDAROV_REMOTE_COMMAND, WM_ZEDAROV_OPEN_SOFT_PAGE, WM_TIMER}) {
    kit::SendMessage(hwnd_, message, 1, 1);
  }
  const std::wstring word = L"词;提示";
  kit::SendMessage(hwnd_, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&word), 1);
  form_->SelectTab(7);
  form_->SelectTab(0);
  EXPECT_EQ(form_->CurrentPageCode(), 1100);
}

}  // namespace
}  // namespace cef_form_test
