// The main window as X shows it, against reviewed pictures at 100 % and 150 %: the catalogue page with its badges
// and the download circle, the native pages, the menu, the search box with typed text. Each picture is compared
// pixel by pixel: anti-aliasing may shift a channel a little, a missing or moved widget fails.
#include <gmock/gmock.h>

#include "foundation/messages/window_messages.h"
#include "kit/render/image_compare.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/list_box.h"
#include "kit/windows/screen.h"
#include "kit/windows/windows_manager.h"
#include "shell/cef_form_test_fixture.h"

namespace cef_form_test {
namespace {

// Text is drawn by Pango (the kit) and by WebKit (the page); both give the same pixels from run to run here, so a
// small per-channel tolerance and no stray pixels.
constexpr kit::CompareTolerance kPixelExact{24, 0.0};

class ScreensTest : public CefFormTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // No caret blinking while pictures are taken.
    ui::Control::SetAnimationMode(ui::AnimationMode::kOff);
    ui::DpiManager::SetScale(GetParam());
    CefFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
    // A default search word, badges and a download running, as the program shows them in use.
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_SET_SEARCH_TEXT, kit::MakeHeapText(L"浏览器;大家都在搜"), 1));
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_COUNT, 12, 0));
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS,
                                 kit::MakeHeapText(LR"({"filePath":"","progress":40,"softid":1,"speed":"","state":1})"),
                                 0));
    driver_->Settle();
    form_->UpdateUpdateBadge(3);
    ASSERT_TRUE(RunUntil([&] { return !form_->BrowserControl()->GetBrowser()->IsLoading(); }));
  }
  void TearDown() override {
    CefFormTest::TearDown();
    ui::DpiManager::SetScale(100);
    ui::Control::SetAnimationMode(ui::AnimationMode::kAuto);
  }

  std::string Name(const std::string& scene) const {
    return GetParam() == 100 ? scene + ".png" : scene + "_" + std::to_string(GetParam()) + ".png";
  }

  // The window's content on the screen (cut to the screen), once two readings a frame apart agree.
  kit::Image ShownSteady() {
    const ui::UiRect content = form_->GetWindowRect(false);
    const ui::UiRect screen = ui::GetMonitorWorkArea(ui::CPoint{content.left, content.top});
    const ui::CPoint origin = form_->ScreenToClient({std::max(content.left, screen.left), std::max(content.top, screen.top)});
    const ui::CPoint end =
        form_->ScreenToClient({std::min(content.right, screen.right), std::min(content.bottom, screen.bottom)});
    const ui::UiRect rect{origin.x, origin.y, end.x, end.y};
    kit::Image last = driver_->Shown(rect);
    for (int i = 0; i < 50; ++i) {
      RunFor(100ms);
      kit::Image now = driver_->Shown(rect);
      if (kit::CompareImages(now, last, {0, 0.0}).Within({0, 0.0})) return now;
      last = std::move(now);
    }
    return last;
  }

  void ExpectShows(const std::string& scene) {
    driver_->Settle();
    std::string message;
    EXPECT_TRUE(kit::MatchesReferenceImage(ShownSteady(), std::string(VZ_SHELL_TESTDATA) + "/main_window/" + Name(scene),
                                           VZ_SHELL_TEST_OUTPUT, &message, kPixelExact))
        << message;
    kit::OffscreenCanvas canvas(form_->GetWindowRect(true).Width(), form_->GetWindowRect(true).Height(),
                                form_->GetRenderOptions());
    form_->PaintWindow(canvas.Context());
    EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0) << scene;
  }
};

TEST_P(ScreensTest, TheCatalogueTabWithBadgesAndADownloadRunning) { ExpectShows("main_recommend"); }

TEST_P(ScreensTest, TheUninstallAndCleanPages) {
  driver_->Click(L"opt_uninstall");
  // The page as it stands once its scan has ended (the spinner's frames would differ from picture to picture).
  form_->FindControl(L"scan_loading")->SetBkImage(L"./skin/images/img_title_state_over.png");
  ExpectShows("main_uninstall");
  driver_->Click(L"opt_clean");
  ExpectShows("main_clean");
}

TEST_P(ScreensTest, TheMenuOverTheWindow) {
  driver_->Click(L"btn_menu");
  ASSERT_TRUE(RunUntil([] {
    std::vector<ui::WindowImplBase*> menus =
        nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"NIM_DUILIB_MENU_WINDOW");
    return !menus.empty() && menus.back()->IsWindowVisible();
  }));
  ExpectShows("main_menu");
}

TEST_P(ScreensTest, TheSearchBoxWithTypedText) {
  driver_->Click(L"edit_search_def");
  driver_->Type(L"压缩");
  // After the pause the search pop-up takes the hot words' place over the window, with its answers.
  const auto search_list_rows = [] {
    for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"SearchList")) {
      auto* rows = dynamic_cast<ui::ListBox*>(window->FindControl(L"list_search"));
      if (window->IsWindowVisible() && rows) return rows->GetCount();
    }
    return std::size_t{0};
  };
  ASSERT_TRUE(RunUntil([&] { return search_list_rows() > 0; })) << "no search answers showed";
  ExpectShows("main_search_typed");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreensTest, ::testing::Values(100, 150));

}  // namespace
}  // namespace cef_form_test
