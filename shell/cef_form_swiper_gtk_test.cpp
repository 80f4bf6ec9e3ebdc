// The picture carousel as a portal page opens it in the main window: a screenshot in the page clicked with the
// real pointer, the pictures fetched from the devportal through the icon cache, turned and closed with the real
// pointer, everything checked in what X shows. Pictures too large to decode, a picture host that never answers, and
// a search answer that never comes, met as a user meets them: the carousel, the search box and its pop-up.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "browser/browser_test_host.h"
#include "devportal/catalogue/request_pace.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/pictures/picture_routes.h"
#include "devportal/silent_listener.h"
#include "kit/render/image_compare.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/list_box.h"
#include "kit/windows/windows_manager.h"
#include "shell/cef_form_test_fixture.h"
#include "windows/search_list_form.h"
#include "windows/searchlist_item.h"
#include "windows/swiper_form.h"

namespace cef_form_test {
namespace {

// The page's screenshots (shots.html): 200 by 150 each, side by side from the page's top-left corner, 20 apart.
constexpr int kShotWidth = 200;
constexpr int kShotHeight = 150;
constexpr int kShotStride = 220;
constexpr char kShotsPage[] = "/chengchuanguanjia/shots.html";

class SwiperTest : public CefFormTest {
 protected:
  static void SetUpTestSuite() {
    extra_routes_ = [](httplib::Server& server, const devportal::ServerOptions& options) {
      devportal::RegisterPictureRoutes(server, options);
      devportal::RegisterIconRoutes(server, options);
      devportal::RegisterRequestPaceRoutes(server, options);
    };
    CefFormTest::SetUpTestSuite();
  }
  void TearDown() override {
    arrows_.reset();
    shown_.reset();
    devportal::ClearRequestPace();
    for (SwiperForm* window : CarouselWindows()) window->Close();
    RunFor(300ms);
    CefFormTest::TearDown();
  }

  void OpenShotsPage() {
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
    const std::size_t loads = Records("loaded").size();
    form_->LoadPage(1100, Url(kShotsPage));
    ASSERT_TRUE(WaitForLoadOf(kShotsPage, loads));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    // The kit places the browser's view at its next arrange after the load.
    ASSERT_TRUE(RunUntil([&] { return cefrt::PlacementOf(form_->BrowserControl()->NativeWidget()).mapped; }));
  }
  // What X shows of the main window once the page has painted its screenshots: two looks a while apart agree.
  kit::Image SteadyMainWindow() {
    const ui::UiRect view = form_->FindControl(L"cef_control")->GetPos();
    const ui::UiRect firstShot{view.left + kShotWidth / 2, view.top + kShotHeight / 2, view.left + kShotWidth / 2 + 1,
                               view.top + kShotHeight / 2 + 1};
    EXPECT_TRUE(RunUntil([&] { return driver_->Shown(firstShot).ColorAt(0, 0).argb != 0xFFFFFFFFu; }))
        << "X never showed the page's screenshots";
    kit::Image last = driver_->Shown();
    for (int i = 0; i < 50; ++i) {
      RunFor(200ms);
      kit::Image now = driver_->Shown();
      if (kit::CompareImages(now, last).differing_pixels == 0) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the main window never came to rest";
    return last;
  }
  // The user clicks a screenshot in the page (pointer press and release through X on the browser's view).
  void ClickShot(int index) {
    const std::size_t calls = Records("swiper").size();
    const int x = index * kShotStride + kShotWidth / 2;
    ASSERT_TRUE(cefrt::DragInWidget(form_->BrowserControl()->NativeWidget(), x, kShotHeight / 2, x, kShotHeight / 2));
    ASSERT_TRUE(WaitForRecord("swiper", calls + 1)) << "the page never heard the click";
  }

  static std::vector<SwiperForm*> CarouselWindows() {
    std::vector<SwiperForm*> windows;
    nim_comp::WindowsManager& manager = nim_comp::WindowsManager::GetInstance();
    for (ui::WindowImplBase* w : manager.GetWindowsByClassName(SwiperForm::kClassName)) {
      if (auto* swiper = dynamic_cast<SwiperForm*>(w)) windows.push_back(swiper);
    }
    return windows;
  }
  static SwiperForm* CarouselWindow(bool frame) {
    for (SwiperForm* w : CarouselWindows()) {
      if (w->IsParentMode() == frame) return w;
    }
    return nullptr;
  }
  // The carousel is open: its frame and image window both live, and drivers follow them on the screen.
  bool WaitForCarousel() {
    if (!RunUntil([] { return CarouselWindows().size() == 2 && CarouselWindow(true) && CarouselWindow(false); })) {
      return false;
    }
    arrows_ = std::make_unique<kit::test::RealDriver>(CarouselWindow(true));
    shown_ = std::make_unique<kit::test::RealDriver>(CarouselWindow(false));
    return true;
  }

  std::string PictureUrl(const std::string& name) const { return portal_->TlsUrl("/pictures/" + name); }
  // The picture as the kit draws a picture file at the image window's picture place, straight from the file.
  static kit::Image DrawnFromFile(SwiperForm& image, const std::string& url) {
    const std::wstring path = QDownloadIconMgr::GetInstance().GetImagePath(platform::text::Utf8ToWide(url));
    const ui::UiRect place = image.FindControl(L"swiper_image")->GetPos();
    kit::OffscreenCanvas canvas(place.Width(), place.Height(), image.GetRenderOptions());
    canvas.Context().DrawImage({0, 0, place.Width(), place.Height()}, path, 0);
    return canvas.Snapshot();
  }
  // X shows the image window with `url`'s picture at `width` by `height`, over the middle of the main window.
  ::testing::AssertionResult ShowsPicture(const std::string& url, int width, int height) {
    SwiperForm* image = CarouselWindow(false);
    if (!image) return ::testing::AssertionFailure() << "no image window";
    // The picture's place laid out at its size too: X is compared with it there.
    const bool placed = shown_->WaitUntil([&] {
      const ui::UiRect content = image->GetWindowRect(false);
      const ui::UiRect place = image->FindControl(L"swiper_image")->GetPos();
      return !image->IsLoading() && image->FindControl(L"swiper_image")->IsVisible() &&
             content.Width() == width && content.Height() == height && place.Width() == width &&
             place.Height() == height;
    });
    if (!placed) return ::testing::AssertionFailure() << "the picture never showed at " << width << "x" << height;
    const ui::UiRect content = image->GetWindowRect(false);
    const ui::UiRect main = form_->GetWindowRect(false);
    if (std::abs((content.left + content.right) - (main.left + main.right)) > 1 ||
        std::abs((content.top + content.bottom) - (main.top + main.bottom)) > 1) {
      return ::testing::AssertionFailure() << "the picture is not centred over the main window";
    }
    kit::Image seen;
    if (!shown_->WaitUntilShown(image->FindControl(L"swiper_image")->GetPos(), DrawnFromFile(*image, url), {}, &seen)) {
      return ::testing::AssertionFailure() << "X does not show " << url;
    }
    return ::testing::AssertionSuccess();
  }

  // The image window shows the skin's placeholder picture, and no ring.
  bool ShowsPlaceholder() {
    SwiperForm* image = CarouselWindow(false);
    return image && shown_->WaitUntil([&] {
      const ui::UiRect content = image->GetWindowRect(false);
      return !image->IsLoading() &&
             image->FindControl(L"swiper_image")->GetBkImage() == QDownloadIconMgr::kDefaultImage &&
             content.Width() == 400 && content.Height() == 300;
    });
  }

  std::unique_ptr<kit::test::RealDriver> arrows_;  // the frame
  std::unique_ptr<kit::test::RealDriver> shown_;   // the image window
};

TEST_F(SwiperTest, AScreenshotClickedInThePageOpensTheCarouselOverTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenShotsPage());
  const kit::Image before = SteadyMainWindow();
  ASSERT_NO_FATAL_FAILURE(ClickShot(0));
  ASSERT_TRUE(WaitForCarousel()) << "the page's call opened no carousel";
  SwiperForm* frame = CarouselWindow(true);
  EXPECT_EQ(frame->GetWindowRect(), form_->GetWindowRect(false)) << "the frame covers the main window";
  EXPECT_EQ(frame->GetOwner(), hwnd_);
  EXPECT_EQ(CarouselWindow(false)->GetOwner(), frame->GetHWND());
  // X shows the frame's own buttons where they are: it lies over the main window, not beneath it.
  const ui::UiRect close = frame->FindControl(L"swiper_close")->GetPos();
  const kit::Image painted = frame->PaintToImage(false);
  kit::Image closeButton(close.Width(), close.Height());
  for (int y = 0; y < close.Height(); ++y) {
    for (int x = 0; x < close.Width(); ++x) closeButton.Row(y)[x] = painted.Pixel(close.left + x, close.top + y);
  }
  EXPECT_TRUE(arrows_->WaitUntilShown(close, closeButton)) << "X does not show the frame's close button";
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600));

  arrows_->Click(L"swiper_right");
  EXPECT_TRUE(ShowsPicture(PictureUrl("small-150x100.png"), 450, 300)) << "the next picture, magnified 3 times";
  arrows_->Click(L"swiper_right");
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600)) << "past the last comes the first";

  arrows_->Click(L"swiper_close");
  arrows_.reset();
  shown_.reset();
  ASSERT_TRUE(RunUntil([] { return CarouselWindows().empty(); })) << "the close button closes both windows";
  EXPECT_TRUE(driver_->WaitUntilShown({0, 0, before.Width(), before.Height()}, before))
      << "X shows the main window again as it was";
  EXPECT_EQ(Call("GetInterfaceVer", "{}"), R"({"ver":8})") << "the page still answers";
}

TEST_F(SwiperTest, ASecondCallWhileOneShowsReplacesItAtItsOwnIndex) {
  ASSERT_NO_FATAL_FAILURE(OpenShotsPage());
  ASSERT_NO_FATAL_FAILURE(ClickShot(0));
  ASSERT_TRUE(WaitForCarousel());
  ASSERT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600));
  const HWND firstFrame = CarouselWindow(true)->GetHWND();
  arrows_.reset();
  shown_.reset();

  // A page script calls again while the carousel covers the page.
  const std::string images = "{\"src\":[\"" + PictureUrl("wide-1200x900.png") + "\",\"" +
                             PictureUrl("small-150x100.png") + "\"]}";
  EXPECT_EQ(Call("swiper", "{\"images\":" + Quoted(images) + ",\"index\":1}"), kNoAnswer);
  ASSERT_TRUE(RunUntil([&] { return !ui::WindowImplBase::FromHandle(firstFrame); })) << "the first carousel stays";
  ASSERT_TRUE(WaitForCarousel()) << "one carousel, the new one";
  EXPECT_EQ(CarouselWindow(false)->CurrentIndex(), 1);
  EXPECT_TRUE(ShowsPicture(PictureUrl("small-150x100.png"), 450, 300));
  arrows_->Click(L"swiper_close");
  EXPECT_TRUE(RunUntil([] { return CarouselWindows().empty(); }));
}

TEST_F(SwiperTest, ACallWithNothingToShowOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenShotsPage());
  const std::string one = "{\"src\":[\"" + PictureUrl("wide-1200x900.png") + "\"]}";
  const std::vector<std::string> calls = {
      "{\"images\":" + Quoted(one) + ",\"index\":1}",
      "{\"images\":" + Quoted(one) + ",\"index\":-1}",
      R"({"images":"{\"pictures\":[\"https://127.0.0.1/a.png\"]}","index":0})",
      R"({"images":"{\"src\":\"https://127.0.0.1/a.png\"}","index":0})",
      R"({"images":"{\"src\":[7,null]}","index":0})",
      R"({"images":"{\"src\":[]}","index":0})",
      R"({"images":"","index":0})",
      R"({"images":"这不是 JSON","index":0})",
      R"({"images":{"src":["https://127.0.0.1/a.png"]},"index":0})",
      R"({"index":0})",
      "garbage",
      "",
  };
  for (const std::string& params : calls) {
    SCOPED_TRACE(params);
    EXPECT_EQ(Call("swiper", params), kNoAnswer);
    RunFor(200ms);
    EXPECT_THAT(CarouselWindows(), ::testing::IsEmpty());
  }
  // The page and the window go on: a good call afterwards opens the carousel.
  EXPECT_EQ(Call("swiper", "{\"images\":" + Quoted(one) + ",\"index\":0}"), kNoAnswer);
  ASSERT_TRUE(WaitForCarousel());
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600));
  arrows_->Click(L"swiper_close");
  EXPECT_TRUE(RunUntil([] { return CarouselWindows().empty(); }));
}

// Pictures whose header names more pixels than the icon cache allows are never decoded: each shows the placeholder
// at once, one past the decoder's own limit and one within it, and the next picture shows as usual.
TEST_F(SwiperTest, PicturesOfTooManyPixelsShowThePlaceholder) {
  ASSERT_NO_FATAL_FAILURE(OpenShotsPage());
  const std::string images = "{\"src\":[\"" + PictureUrl("giant-30000x30000.png") + "\",\"" +
                             PictureUrl("giant-8000x6000.png") + "\",\"" + PictureUrl("wide-1200x900.png") + "\"]}";
  EXPECT_EQ(Call("swiper", "{\"images\":" + Quoted(images) + ",\"index\":0}"), kNoAnswer);
  ASSERT_TRUE(WaitForCarousel());
  EXPECT_TRUE(ShowsPlaceholder()) << "30000 by 30000";
  arrows_->Click(L"swiper_right");
  EXPECT_TRUE(ShowsPlaceholder()) << "8000 by 6000";
  arrows_->Click(L"swiper_right");
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600));
  EXPECT_EQ(Call("GetInterfaceVer", "{}"), R"({"ver":8})") << "the page still answers";
}

// A picture whose host never answers, asked for again at every turn: the picture on screen never waits behind it,
// and once the carousel is closed nothing of it is fetched any more, so a search result's icon comes at once (the
// stall bound of the transfers is its default, a minute).
TEST_F(SwiperTest, AStalledPictureHoldsUpNeitherTheCarouselNorTheIconsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(OpenShotsPage());
  devportal::SilentListener host(devportal::SilentListener::Mode::Hold);
  ASSERT_TRUE(host.Start());
  const std::string stalled = "https://127.0.0.1:" + std::to_string(host.Port()) + "/stalled.png";
  const std::string images = "{\"src\":[\"" + stalled + "\",\"" + PictureUrl("wide-1200x900.png") + "\",\"" +
                             PictureUrl("small-150x100.png") + "\"]}";
  EXPECT_EQ(Call("swiper", "{\"images\":" + Quoted(images) + ",\"index\":1}"), kNoAnswer);
  ASSERT_TRUE(WaitForCarousel());
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600)) << "the picture on screen waited";
  ASSERT_TRUE(RunUntil([&] { return host.Accepted() > 0; }));
  // Twice round the list, the stalled picture among them.
  for (int turn = 0; turn < 6; ++turn) arrows_->Click(L"swiper_right");
  EXPECT_TRUE(ShowsPicture(PictureUrl("wide-1200x900.png"), 800, 600));
  arrows_->Click(L"swiper_close");
  arrows_.reset();
  shown_.reset();
  ASSERT_TRUE(RunUntil([] { return CarouselWindows().empty(); }));
  const int transfers = host.Accepted();

  driver_->Click(L"edit_search_def");
  driver_->Type(L"qq");
  QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  EXPECT_TRUE(RunUntil([&] {
    return icons.GetSoftIconPath(1002) != QDownloadIconMgr::kDefaultSoftIcon &&
           icons.GetSoftIconPath(1003) != QDownloadIconMgr::kDefaultSoftIcon;
  })) << "the search results' icons waited for the stalled picture";
  RunFor(1s);
  EXPECT_EQ(host.Accepted(), transfers) << "the closed carousel's picture was fetched again";
}

class SearchAsYouTypeTest : public SwiperTest {
 protected:
  static constexpr char kSearchPath[] = "/halvoDown/GetSoftSearchItems.jhtml";

  static SearchListForm* SearchList() {
    nim_comp::WindowsManager& windows = nim_comp::WindowsManager::GetInstance();
    return dynamic_cast<SearchListForm*>(windows.GetWindow(L"SearchList", L"SearchList"));
  }
  // The names of the rows the search list holds; empty without one.
  static std::vector<std::wstring> RowNames() {
    std::vector<std::wstring> names;
    SearchListForm* list = SearchList();
    auto* rows = list ? dynamic_cast<ui::ListBox*>(list->FindControl(L"list_search")) : nullptr;
    for (std::size_t i = 0; rows && i < rows->GetCount(); ++i) {
      if (auto* row = dynamic_cast<SearchlistItem*>(rows->GetItemAt(i))) names.push_back(row->GetSoftName());
    }
    return names;
  }
};

// The portal holds back one keyword's answer: the pop-up drops the rows of the keyword before at once, and the next
// keyword typed is answered while the held one still waits; the held answer, let go later, changes nothing.
TEST_F(SearchAsYouTypeTest, AStalledAnswerNeitherHoldsUpTheNextKeywordNorLeavesOldRows) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  const std::vector<std::wstring> qq{L"QQ音乐", L"腾讯QQ"};
  driver_->Click(L"edit_search_def");
  driver_->Type(L"qq");
  ASSERT_TRUE(RunUntil([&] { return RowNames() == qq; }));

  devportal::HoldRequestsWithParameter(kSearchPath, "keyword", "qqx", true);
  driver_->Type(L"x");
  ASSERT_TRUE(RunUntil([] { return devportal::HeldRequests(kSearchPath) == 1; }));
  EXPECT_TRUE(RunUntil([] { return SearchList() && RowNames().empty(); }))
      << "the rows of \"qq\" stayed under \"qqx\"";

  driver_->Key(VK_BACK);
  EXPECT_TRUE(RunUntil([&] { return RowNames() == qq; }, 15s)) << "the next keyword waited for the held answer";
  EXPECT_EQ(devportal::HeldRequests(kSearchPath), 1);
  devportal::HoldRequestsWithParameter(kSearchPath, "keyword", "qqx", false);
  RunFor(1500ms);
  EXPECT_EQ(RowNames(), qq);
}

}  // namespace
}  // namespace cef_form_test
