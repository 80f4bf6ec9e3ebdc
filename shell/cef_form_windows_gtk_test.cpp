// The windows the main window opens, each opened as a user opens it (its menu, its buttons, a page call, a second
// start of the program) and looked at through the X server; and the hot-word and search pop-ups under the search
// box.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devportal/catalogue/hotword_routes.h"
#include "devportal/icons/icon_routes.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/list_box.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/windows_manager.h"
#include "platform/ipc/test_child.h"
#include "service/usage_events.h"
#include "shell/cef_form_test_fixture.h"
#include "shell/devportal_settings.h"
#include "shell/kit_window_endpoint.h"
#include "testing/temp_dir.h"
#include "windows/hot_word_cfg_mgr.h"
#include "windows/searchlist_item.h"

namespace cef_form_test {
namespace {

std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

ui::WindowImplBase* ShownWindow(const std::wstring& class_name) {
  for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(class_name)) {
    if (window->IsWindowVisible()) return window;
  }
  return nullptr;
}

std::set<HWND> ShownWindows(const std::wstring& class_name) {
  std::set<HWND> shown;
  for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(class_name)) {
    if (window->IsWindowVisible()) shown.insert(window->GetHWND());
  }
  return shown;
}

// Every class of window the main window can open.
constexpr const wchar_t* kOpenedClasses[] = {L"NIM_DUILIB_MENU_WINDOW", L"Setting", L"Feedback", L"About",
                                             L"Download", L"Hotword", L"SearchList", L"SwiperForm",
                                             L"Toast", L"ComboDropWnd"};

// A second start of the program: its own folder beside the test's (the executable, the browser runtime, settings
// aimed at the test's portal), in the same runtime folder, so it finds the test's main window.
class SecondStart {
 public:
  explicit SecondStart(const devportal::PortalServer& portal) {
    const std::filesystem::path folder = dir_.path() / "program";
    InstallProgramCopy(folder, VZ_PROGRAM, VZ_WEB_EXTENSION_DIR);
    WriteProgramSettings(folder, portal, portal.TlsUrl("/"));
    std::filesystem::create_directories(dir_.path() / "windows" / "drive_c");
    program_ = (folder / "vovozad").string();
  }
  ~SecondStart() { child_.Kill(); }

  void Start(const std::string& argument) {
    ASSERT_TRUE(child_.Start(program_, {argument},
                             {"VZ_WINDOWS_ROOT=" + dir_.Host("windows"), "NO_AT_BRIDGE=1", "NO_PROXY=127.0.0.1"}));
    child_.CloseInput();  // no native message on its standard input
  }
  // Its exit status once it has ended (it ends after handing its text over).
  std::optional<int> Wait() { return child_.Wait(std::chrono::seconds(30)); }

 private:
  vztest::TempDir dir_;
  std::string program_;
  platform::ipc::TestChild child_;
};

class WindowsTest : public CefFormTest {
 protected:
  // The portal's hot words, for the pop-up under the search box, and the catalogue's logos from its picture host.
  static void SetUpTestSuite() {
    extra_routes_ = [](httplib::Server& server, const devportal::ServerOptions& options) {
      devportal::RegisterHotwordRoutes(server, options);
      devportal::RegisterIconRoutes(server, options);
    };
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
    CloseOpenedWindows();
    CefFormTest::TearDown();
  }
  void CloseOpenedWindows() {
    for (const wchar_t* name : kOpenedClasses) {
      for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(name)) {
        window->Close();
      }
    }
    RunUntil([] {
      return std::all_of(std::begin(kOpenedClasses), std::end(kOpenedClasses),
                         [](const wchar_t* name) { return ShownWindow(name) == nullptr; });
    });
  }
  // Waits for a shown window of the class; the main window waits for it when it is fake-modal.
  void ExpectModalOpened(const std::wstring& class_name) {
    ui::WindowImplBase* window = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (window = ShownWindow(class_name)) != nullptr; }))
        << "no " << Utf8(class_name) << " window showed";
    EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the main window waits for it";
    window->Close();
    EXPECT_TRUE(RunUntil([&] { return ui::IsWindowEnabled(hwnd_); }));
  }
  // The main menu opened with its button, and one of its items clicked.
  void ClickMenuItem(const wchar_t* item) {
    driver_->Click(L"btn_menu");
    ui::WindowImplBase* menu = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (menu = ShownWindow(L"NIM_DUILIB_MENU_WINDOW")) != nullptr; }));
    kit::test::RealDriver(menu).Click(item);
  }
  // The search box clicked where it shows: its hint while it is empty, else the edit.
  void ClickSearchBox() { driver_->Click(Visible(L"edit_search_def") ? L"edit_search_def" : L"edit_search"); }
  // The download panel opened with its button, and its settings gear clicked.
  void ClickPanelGear() {
    driver_->Click(L"btn_down");
    ui::WindowImplBase* panel = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (panel = ShownWindow(L"Download")) != nullptr; }));
    kit::test::RealDriver(panel).Click(L"settingbtn");
  }
  void StartSecondInstance(const std::string& argument) {
    if (!endpoint_) {
      // As the program publishes its main window, so that a second start finds it.
      endpoint_ = std::make_unique<KitWindowEndpoint>(HandOffMessages(), [](HWND hwnd) {
        if (ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(hwnd)) window->ShowWindow(true, true);
      });
      ASSERT_TRUE(endpoint_->Start());
    }
    second_ = std::make_unique<SecondStart>(*portal_);
    ASSERT_NO_FATAL_FAILURE(second_->Start(argument));
  }

  std::unique_ptr<KitWindowEndpoint> endpoint_;
  std::unique_ptr<SecondStart> second_;
};

struct Opening {
  const char* how;
  const wchar_t* class_name;  // the class of what opens
  bool modal;                 // the main window is disabled until it closes
  std::function<void()> open;
};

TEST_F(WindowsTest, EveryWindowTheMainWindowOpensShowsItsOwnPaintTitleAndIconAndGivesTheMainWindowBack) {
  const std::string pictures = R"({"images":"{\"src\":[\")" + portal_->TlsUrl("/pictures/none.png") +
                               R"(\"]}","index":0})";
  const Opening openings[] = {
      {"the menu button", L"NIM_DUILIB_MENU_WINDOW", false, [this] { driver_->Click(L"btn_menu"); }},
      {"menu, 设置", L"Setting", true, [this] { ClickMenuItem(L"setting"); }},
      {"menu, 帮助与反馈", L"Feedback", true, [this] { ClickMenuItem(L"help"); }},
      {"menu, 关于", L"About", true, [this] { ClickMenuItem(L"about"); }},
      {"the 反馈 button", L"Feedback", true, [this] { driver_->Click(L"btn_feedback"); }},
      {"the upgrade page's feedback link", L"Feedback", true,
       [this] { Call("feedbacktype", R"({"type":0,"problemtype":3})"); }},
      {"a page's runapp of the feedback program", L"Feedback", true,
       [this] { Call("runapp", R"({"name":"feedbk.exe"})"); }},
      {"the download button", L"Download", false, [this] { driver_->Click(L"btn_down"); }},
      {"the download panel's settings gear", L"Setting", true, [this] { ClickPanelGear(); }},
      {"a click on the empty search box", L"Hotword", false, [this] { ClickSearchBox(); }},
      {"typing in the search box", L"SearchList", false,
       [this] {
         ClickSearchBox();
         driver_->Type(L"音乐");
       }},
      {"a page's picture carousel", L"SwiperForm", false, [&] { Call("swiper", pictures); }},
      {"a page's notice", L"Toast", false, [this] { Call("ShowMessageBox", "已加入下载"); }},
      {"a second start with a link", L"Download", true,
       [this] { StartSecondInstance("https://dl.example/setup.exe"); }},
      {"the uninstall page's sort box", L"ComboDropWnd", false,
       [this] {
         driver_->Click(L"opt_uninstall");
         driver_->Click(L"combo_uninstall_sort");
       }},
  };
  // The main window itself, as the desktop names it.
  EXPECT_EQ(kit::test::XFactsOf(form_).title, "澄川软件管家");
  EXPECT_GT(kit::test::XFactsOf(form_).icon_width, 0);
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.how);
    const std::set<HWND> before = ShownWindows(o.class_name);
    ASSERT_NO_FATAL_FAILURE(o.open());
    std::vector<HWND> opened;
    ASSERT_TRUE(RunUntil([&] {
      opened.clear();
      std::ranges::set_difference(ShownWindows(o.class_name), before, std::back_inserter(opened));
      return !opened.empty();
    })) << "nothing opened";
    for (HWND hwnd : opened) {
      ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(hwnd);
      ASSERT_NE(window, nullptr);
      // X shows the window where the kit put it, as it paints itself (checked as the driver starts).
      kit::test::RealDriver shown(window);
      const kit::test::XWindowFacts x = kit::test::XFactsOf(window);
      EXPECT_EQ(x.title, Utf8(kit::GetWindowText(hwnd))) << "the desktop shows the window's text";
      EXPECT_GT(x.icon_width, 0) << "the window carries the program's icon";
      // A window that waits for the user takes the keyboard: on a bare X server too, before anyone clicks it.
      if (o.modal) {
        EXPECT_TRUE(x.has_keyboard) << "its keys would go to the disabled main window";
      }
    }
    EXPECT_EQ(ui::IsWindowEnabled(hwnd_), !o.modal) << "the main window waits while a modal window is open";
    for (HWND hwnd : opened) {
      if (ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(hwnd)) window->Close();
    }
    EXPECT_TRUE(RunUntil([&] {
      return ui::IsWindowEnabled(hwnd_) &&
             std::none_of(opened.begin(), opened.end(), [](HWND hwnd) { return ui::WindowImplBase::FromHandle(hwnd); });
    })) << "the main window is usable again once it closed";
    CloseOpenedWindows();
    if (second_) {
      EXPECT_EQ(second_->Wait(), 0) << "the second start ended once it had handed its link over";
      second_.reset();
    }
    // The main window shows itself again, in front.
    driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);
  }
}

TEST_F(WindowsTest, TheMenusSettingsAndTheFeedbackButtonOpenTheirWindowsOverTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem(L"setting"));
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Setting"));

  devportal::ClearClientServiceCalls();
  driver_->Click(L"btn_feedback");
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Feedback"));
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), ::testing::Contains("6/49"));
}

// The pop-ups under the search box are on the screen exactly while the kit shows them: a late activation of one the
// kit has hidden meanwhile never brings it back.
TEST_F(WindowsTest, TheSearchBoxPopUpsShowOnTheScreenOnlyWhileTheKitShowsThem) {
  const auto screen_agrees = [] {
    for (const wchar_t* name : {L"Hotword", L"SearchList"}) {
      for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(name)) {
        if (kit::test::XShowsWindow(kit::test::XFactsOf(window).id) != window->IsWindowVisible()) return false;
      }
    }
    return true;
  };
  // The loop runs on a while, so activations on their way arrive; the screen agrees with the kit all along.
  const auto stays_agreeing = [&] {
    return !RunUntil([&] { return !screen_agrees(); }, 1500ms);
  };
  ASSERT_TRUE(RunUntil([] { return CHotWordCfgMgr::GetInstance().IsLoaded(); })) << "no hot words came";
  driver_->Click(L"edit_search_def");
  ui::WindowImplBase* hot_words = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (hot_words = ShownWindow(L"Hotword")) != nullptr; }));
  kit::test::RealDriver(hot_words).Click(L"hotword");
  EXPECT_TRUE(stays_agreeing()) << "after a hot word";
  ClickSearchBox();
  EXPECT_TRUE(stays_agreeing()) << "after the box";
  driver_->Key('A', ui::kModifierControl);
  driver_->Key(VK_BACK, ui::kModifierNone);
  EXPECT_TRUE(stays_agreeing()) << "after emptying the box";
  // A click elsewhere in the window puts them away, on the screen too.
  driver_->Click(L"opt_recommend");
  EXPECT_EQ(ShownWindow(L"Hotword"), nullptr);
  EXPECT_EQ(ShownWindow(L"SearchList"), nullptr);
  EXPECT_TRUE(stays_agreeing()) << "after a click elsewhere";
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
