// The picture carousel on a real X server, its pictures coming from the devportal over TLS through the real icon
// cache: large, magnified, slow, broken and missing ones, turned with the real pointer.
#include "windows/swiper_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devportal/pictures/picture_routes.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/dpi_manager.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "windows/real_window_fixture.h"
#include "windows/swiper_form_picture.h"
#include "windows/swiper_form_preparer.h"

namespace {

using namespace std::chrono_literals;

TEST(SwiperRulesTest, PicturesAreFittedWithinTheirLimits) {
  const struct {
    int w, h;
    int fittedW, fittedH;
  } cases[] = {
      {1200, 900, 800, 600}, {150, 100, 450, 300}, {250, 200, 500, 400}, {600, 900, 300, 450},
      {3840, 2160, 800, 450}, {801, 10, 800, 9},  {800, 450, 800, 450}, {100, 900, 150, 1350},
      {1000, 2000, 800, 1600}, {0, 0, 0, 0},       {299, 451, 596, 900}, {300, 450, 300, 450},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwiperForm::FitImage(c.w, c.h), (ui::UiSize{c.fittedW, c.fittedH})) << c.w << "x" << c.h;
  }
}

TEST(SwiperRulesTest, TurnsWrapAndTheRingCountsInThrees) {
  const struct {
    int index;
    WPARAM direction;
    int count;
    int turned;
  } cases[] = {{2, 2, 3, 0}, {0, 1, 3, 2}, {1, 2, 3, 2}, {7, 2, 8, 0}, {0, 1, 8, 7}, {0, 9, 3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SwiperForm::TurnIndex(c.index, c.direction, c.count), c.turned) << c.index << " " << c.direction;
  }
  std::vector<int> ticks;
  for (int value = 0, i = 0; i < 36; ++i) ticks.push_back(value = SwiperForm::NextTick(value));
  EXPECT_EQ(ticks.front(), 3);
  EXPECT_EQ(ticks[32], 99);
  EXPECT_EQ(ticks[33], 102);
  EXPECT_EQ(ticks[34], 3);
}

class SwiperFormTest : public windows::testing::RealWindowTest {
 protected:
  static void SetUpTestSuite() {
    StartPortal({devportal::RegisterPictureRoutes});
    QDownloadIconMgr::GetInstance().StartWorker();
  }
  static void TearDownTestSuite() {
    QDownloadIconMgr::GetInstance().StopWorker();
    RealWindowTest::TearDownTestSuite();
  }
  void SetUp() override {
    RealWindowTest::SetUp();
    // Every test fetches its pictures afresh.
    std::filesystem::remove_all(PictureFolderHost());
    std::filesystem::create_directories(PictureFolderHost());
  }
  void TearDown() override {
    // The icon worker may still be fetching for a carousel that closed: its pictures stay out of the next test.
    ASSERT_TRUE(QDownloadIconMgr::GetInstance().StopWorker(10000));
    ASSERT_TRUE(QDownloadIconMgr::GetInstance().StartWorker());
    RealWindowTest::TearDown();
  }

  static std::string PictureFolderHost() {
    return *platform::fs::ToHostPath(QDownloadIconMgr::GetInstance().PictureFolder());
  }
  static bool Fetched(const std::string& name) { return std::filesystem::exists(PictureFolderHost() + "/" + name); }
  static std::string Url(const std::string& path) { return portal_->TlsUrl("/pictures/" + path); }
  static std::string Images(const std::vector<std::string>& paths) {
    std::string text = "{\"src\":[";
    for (std::size_t i = 0; i < paths.size(); ++i) text += (i ? ",\"" : "\"") + Url(paths[i]) + "\"";
    return text + "]}";
  }

  // Opened as the main window opens it: the frame over the main window's place, then the image window over it.
  void OpenCarousel(const std::string& images, int index) {
    const ui::UiRect main = scale_ == 100 ? ui::UiRect{295, 160, 1305, 840} : ui::UiRect{0, 0, 1600, 1000};
    frame_ = new SwiperForm("", 0);
    ASSERT_NE(frame_->Create(nullptr, L"SwiperForm", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                             0),
              nullptr);
    frame_->SetWindowPos(nullptr, main.left, main.top, main.Width(), main.Height(), 0);
    frame_->ShowWindow(true, true);
    image_ = new SwiperForm(images, index);
    ASSERT_NE(image_->Create(frame_->GetHWND(), L"SwiperForm", WS_POPUP, WS_EX_TOOLWINDOW, true, main), nullptr);
    image_->ShowWindow(true, true);
    frame_->SetImageWindow(image_->GetHWND());
    frameHwnd_ = frame_->GetHWND();
    imageHwnd_ = image_->GetHWND();
  }
  bool IsOpen(HWND hwnd) const { return ui::WindowImplBase::FromHandle(hwnd) != nullptr; }
  // The image window shows a picture at this design size, centred over the frame, and no ring.
  bool ShowsPictureAt(int width, int height) const {
    const ui::UiRect content = image_->GetWindowRect(false);
    const ui::UiRect frame = frame_->GetWindowRect();
    return !image_->IsLoading() && image_->FindControl(L"swiper_image")->IsVisible() &&
           content.Width() == ui::DpiManager::ScaleInt(width) && content.Height() == ui::DpiManager::ScaleInt(height) &&
           std::abs((content.left + content.right) - (frame.left + frame.right)) <= 1;
  }

  SwiperForm* frame_ = nullptr;
  SwiperForm* image_ = nullptr;
  HWND frameHwnd_ = nullptr;
  HWND imageHwnd_ = nullptr;
};

// --- How it looks at both scales as the user turns through magnified, broken and large pictures -------------------

class SwiperFormLookTest : public SwiperFormTest, public ::testing::WithParamInterface<int> {
 protected:
  SwiperFormLookTest() { scale_ = GetParam(); }
};

TEST_P(SwiperFormLookTest, TurningShowsEachPictureFittedOrThePlaceholder) {
  OpenCarousel(Images({"wide-1200x900.png", "small-150x100.png", "broken.png"}), 1);
  EXPECT_TRUE(image_->IsLoading()) << "nothing is fetched yet";
  kit::test::RealDriver arrows(frame_);
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(450, 300); })) << "150 by 100 is magnified 3 times";
  // The other two were fetched ahead, whether they decode or not, and the one that decodes was scaled ahead, off
  // this thread: kept beside the one shown, which was decoded off this thread too.
  ASSERT_TRUE(arrows.WaitUntil([&] { return Fetched("wide-1200x900.png") && Fetched("broken.png"); }));
  auto* place = dynamic_cast<SwiperFormPicture*>(image_->FindControl(L"swiper_image"));
  ASSERT_NE(place, nullptr);
  ASSERT_TRUE(arrows.WaitUntil([&] { return place->KeptCount() == 2 && !image_->IsPreparingAhead(); }));
  EXPECT_EQ(place->ScaleCount(), 0) << "a picture was decoded on the window's own thread";
  ExpectNoMissingGlyphs(*frame_);
  arrows.Settle();
  arrows.ExpectShows(WINDOWS_TESTDATA, Reference("swiper_magnified"), WINDOWS_TEST_OUTPUT);

  arrows.Click(L"swiper_right");
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(400, 300) && image_->CurrentIndex() == 2; }))
      << "a picture that does not decode shows the placeholder";
  EXPECT_EQ(image_->FindControl(L"swiper_image")->GetBkImage(), QDownloadIconMgr::kDefaultImage);
  ExpectNoMissingGlyphs(*frame_);
  arrows.Settle();
  arrows.ExpectShows(WINDOWS_TESTDATA, Reference("swiper_placeholder"), WINDOWS_TEST_OUTPUT);

  arrows.Click(L"swiper_right");
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(800, 600) && image_->CurrentIndex() == 0; }))
      << "past the last picture comes the first, at once: it was fetched ahead";
  EXPECT_EQ(place->ScaleCount(), 0) << "its first turn copied the copy made ahead";
  ExpectNoMissingGlyphs(*frame_);
  arrows.Settle();
  arrows.ExpectShows(WINDOWS_TESTDATA, Reference("swiper_fitted"), WINDOWS_TEST_OUTPUT);

  // Back round to the magnified picture: its kept copy shows as it did, and nothing is scaled again.
  arrows.Click(L"swiper_left");
  arrows.Click(L"swiper_left");
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(450, 300) && image_->CurrentIndex() == 1; }));
  EXPECT_EQ(place->ScaleCount(), 0);
  // The pointer off the arrow it pressed, whose hover look the first look did not have.
  const ui::UiRect cover = frame_->GetWindowRect();
  arrows.MovePointerTo({cover.left + 5, cover.top + 5});
  arrows.Settle();
  arrows.ExpectShows(WINDOWS_TESTDATA, Reference("swiper_magnified"), WINDOWS_TEST_OUTPUT);

  arrows.Click(L"swiper_close");
  EXPECT_TRUE(arrows.WaitUntil([&] { return !IsOpen(frameHwnd_) && !IsOpen(imageHwnd_); }))
      << "the frame takes the image window with it";
}

INSTANTIATE_TEST_SUITE_P(Scales, SwiperFormLookTest, ::testing::Values(100, 150));

// --- Pictures that come late or never -----------------------------------------------------------------------------

TEST_F(SwiperFormTest, TheRingTurnsUntilASlowPictureArrivesAndEndsWithItsWindow) {
  OpenCarousel(Images({"slow/late-640x400.png", "missing.png"}), 0);
  kit::test::RealDriver arrows(frame_);
  kit::test::RealDriver ring(image_);
  ASSERT_TRUE(image_->IsLoading());
  EXPECT_EQ(SwiperForm::RunningLoadingThreads(), 1);
  // X shows the whole ring: its left and right edges too, not a band down its middle.
  const kit::Image whole = ring.ShownControl(L"img_loading");
  ASSERT_GT(whole.Width(), 8);
  const auto ring_at = [&](int x) {
    for (int y = 0; y < whole.Height(); ++y) {
      if (whole.ColorAt(x, y).B() - whole.ColorAt(x, y).R() > 16) return true;  // the ring's blue, not white
    }
    return false;
  };
  EXPECT_TRUE(ring_at(2) && ring_at(whole.Width() - 3)) << "the ring is cut at its sides";
  // What X shows of the ring changes as the ticks come.
  const kit::Image first = ring.ShownControl(L"img_loading");
  EXPECT_TRUE(ring.WaitUntil([&] {
    return kit::CompareImages(ring.ShownControl(L"img_loading"), first).differing_pixels > 0;
  }));
  // Another picture announced meanwhile (one asked for before a turn) does not end the wait for this one.
  const ui::UiRect before = image_->GetWindowRect();
  kit::PostMessage(imageHwnd_, WM_ZEDAROV_ICON_READY, 0, 0);
  ring.Settle();
  EXPECT_TRUE(image_->IsLoading());
  EXPECT_EQ(image_->GetWindowRect(), before);

  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(640, 400); }, devportal::kSlowPictureDelay + 10s));
  EXPECT_TRUE(arrows.WaitUntil([] { return SwiperForm::RunningLoadingThreads() == 0; }));

  // A picture that is not there: the ring turns until the user turns or closes.
  arrows.Click(L"swiper_right");
  EXPECT_EQ(image_->CurrentIndex(), 1);
  EXPECT_TRUE(image_->IsLoading());
  arrows.WaitUntil([] { return false; }, 1500ms);
  EXPECT_TRUE(image_->IsLoading());
  EXPECT_EQ(SwiperForm::RunningLoadingThreads(), 1);
  arrows.Click(L"swiper_close");
  ASSERT_TRUE(arrows.WaitUntil([&] { return !IsOpen(frameHwnd_) && !IsOpen(imageHwnd_); }));
  EXPECT_TRUE(arrows.WaitUntil([] { return SwiperForm::RunningLoadingThreads() == 0; }))
      << "the ring's thread ended with its window";
}

TEST_F(SwiperFormTest, OnlyShortListsAreFetchedAheadAndTurningWrapsEither) {
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(std::string("p").append(std::to_string(i)).append("-320x200.png"));
  OpenCarousel(Images(eight), 0);
  kit::test::RealDriver arrows(frame_);
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(320, 200); }));
  arrows.Click(L"swiper_left");
  ASSERT_TRUE(arrows.WaitUntil([&] { return image_->CurrentIndex() == 7 && ShowsPictureAt(320, 200); }));
  QDownloadIconMgr::GetInstance().StopWorker(10000);
  for (int i = 1; i < 7; ++i) EXPECT_FALSE(Fetched(eight[i])) << "nothing is fetched ahead of eight pictures";
  EXPECT_TRUE(Fetched(eight[0]));
  EXPECT_TRUE(Fetched(eight[7]));
  EXPECT_EQ(image_->ImageCount(), 8);
  arrows.Click(L"swiper_close");
}

// --- Pictures scaled once and kept --------------------------------------------------------------------------------

TEST_F(SwiperFormTest, APictureIsScaledOnceForEachSizeAndFileAndTheKeptCopiesAreBounded) {
  const std::wstring folder = QDownloadIconMgr::GetInstance().PictureFolder();
  const auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(PictureFolderHost() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    return folder + platform::text::Utf8ToWide(name);
  };
  const std::wstring a = put("a.png", devportal::PicturePng("a", 64, 48));
  const std::wstring b = put("b.png", devportal::PicturePng("b", 48, 64));
  std::string gif;
  ASSERT_TRUE(platform::fs::ReadWholeFile(
      platform::text::Utf8ToWide(std::string(KIT_RENDER_TESTDATA) + "/skin/themes/default/cef/skin/images/spinner.gif"),
      gif));
  const std::wstring animated = put("spinner.gif", gif);
  const std::wstring broken = put("broken.png", devportal::BrokenPicturePng());

  SwiperFormPicture place;
  const struct {
    const char* what;
    std::wstring path;
    ui::UiSize size;
    bool shown;
    int scaled;  // decodes and scales so far
    std::size_t kept;
  } steps[] = {
      {"first show", a, {128, 96}, true, 1, 1},
      {"again at the same size", a, {128, 96}, true, 1, 1},
      {"another picture", b, {96, 128}, true, 2, 2},
      {"back to the first", a, {128, 96}, true, 2, 2},
      {"the first at another size replaces its copy", a, {64, 48}, true, 3, 2},
      {"an animated picture stays with the kit", animated, {4, 4}, false, 3, 2},
      {"a picture that does not decode", broken, {640, 480}, false, 3, 2},
      {"a file that is not there", folder + L"missing.png", {10, 10}, false, 3, 2},
      {"no room", a, {0, 48}, false, 3, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(place.ShowPicture(step.path, step.size, 100), step.shown);
    EXPECT_EQ(place.HoldsPicture(), step.shown);
    EXPECT_EQ(place.ScaleCount(), step.scaled);
    EXPECT_EQ(place.KeptCount(), step.kept);
  }
  // The file changed under the same name: scaled again.
  put("a.png", devportal::PicturePng("a", 64, 50));
  EXPECT_TRUE(place.ShowPicture(a, {64, 48}, 100));
  EXPECT_EQ(place.ScaleCount(), 4);

  // Copies of 36 MB each: only as many as the bound allows stay, the one shown always among them.
  for (const std::wstring& path : {a, b, a}) {
    ASSERT_TRUE(place.ShowPicture(path, {3000, 3000}, 100));
    EXPECT_LE(place.KeptBytes(), SwiperFormPicture::kMaxKeptBytes);
    EXPECT_TRUE(place.HoldsPicture());
  }
  EXPECT_EQ(place.KeptCount(), 1u);

  // Copies made ahead (as on the preparing thread): kept without scaling here, shown without scaling, and never
  // shown for a file that changed after it was read.
  SwiperFormPicture ahead;
  SwiperFormPicture::Prepared moving = SwiperFormPicture::Prepare(animated, {4, 4}, 100);
  EXPECT_TRUE(moving.usable);
  EXPECT_TRUE(moving.pixels.IsEmpty());
  EXPECT_FALSE(SwiperFormPicture::Prepare(broken, {640, 480}, 100).usable);
  ahead.Keep(std::move(moving));
  ahead.Keep(SwiperFormPicture::Prepare(a, {64, 48}, 100));
  SwiperFormPicture::Prepared stale = SwiperFormPicture::Prepare(b, {48, 64}, 100);
  EXPECT_EQ(ahead.KeptCount(), 1u);
  EXPECT_FALSE(ahead.HoldsPicture()) << "a copy made ahead waits for its turn";
  EXPECT_TRUE(ahead.ShowPicture(a, {64, 48}, 100));
  EXPECT_EQ(ahead.ScaleCount(), 0);
  put("b.png", devportal::PicturePng("b", 96, 130));  // another size in bytes too: the copy knows its file by size and time
  ahead.Keep(std::move(stale));
  EXPECT_TRUE(ahead.ShowPicture(b, {48, 64}, 100));
  EXPECT_EQ(ahead.ScaleCount(), 1) << "the file changed after its copy was made";
  // The one shown is never replaced by a copy made ahead, nor pushed out of the bound by one.
  ahead.Keep(SwiperFormPicture::Prepare(b, {96, 128}, 100));
  const std::wstring c = put("c.png", devportal::PicturePng("c", 64, 48));
  ahead.Keep(SwiperFormPicture::Prepare(a, {3000, 3000}, 100));
  ahead.Keep(SwiperFormPicture::Prepare(c, {3000, 3000}, 100));
  EXPECT_EQ(ahead.KeptCount(), 2u);
  EXPECT_TRUE(ahead.HoldsPicture());
  EXPECT_LE(ahead.KeptBytes(), SwiperFormPicture::kMaxKeptBytes);
  EXPECT_TRUE(ahead.ShowPicture(b, {48, 64}, 100));
  EXPECT_EQ(ahead.ScaleCount(), 1);
}

// --- Pictures prepared ahead on the window's own thread -------------------------------------------------------------

TEST_F(SwiperFormTest, ClosingWhile4KPicturesArePreparedEndsTheThreadWithItsWindow) {
  // In the picture folder already, so all three are queued as the carousel opens.
  const std::string shot = devportal::PicturePng("shot", 3840, 2160);
  std::vector<std::string> names{"now-320x200.png"};
  std::ofstream(PictureFolderHost() + "/" + names[0], std::ios::binary) << devportal::PicturePng("now", 320, 200);
  for (int i = 0; i < 3; ++i) {
    names.push_back("shot" + std::to_string(i) + "-3840x2160.png");
    std::ofstream(PictureFolderHost() + "/" + names.back(), std::ios::binary) << shot;
  }
  OpenCarousel(Images(names), 0);
  kit::test::RealDriver arrows(frame_);
  ASSERT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(320, 200); }));
  ASSERT_TRUE(image_->IsPreparingAhead());
  EXPECT_EQ(SwiperFormPreparer::RunningThreads(), 1) << "one thread for the window, however many pictures";
  arrows.Click(L"swiper_close");
  ASSERT_TRUE(arrows.WaitUntil([&] { return !IsOpen(frameHwnd_) && !IsOpen(imageHwnd_); }));
  EXPECT_TRUE(arrows.WaitUntil([] { return SwiperFormPreparer::RunningThreads() == 0; }))
      << "the preparing thread ended with its window";
}

// --- Lists with nothing to show ------------------------------------------------------------------------------------

TEST_F(SwiperFormTest, NothingToShowAtTheIndexClosesTheCarousel) {
  const struct {
    std::string images;
    int index;
  } cases[] = {
      {"", 3},
      {"这不是 JSON", 0},
      {R"({"pictures":[]})", 0},
      {R"({"src":"one"})", 0},
      {R"({"src":[]})", 0},
      {"{\"src\":[\"" + Url("a-64x64.png") + "\"]}", 1},
      {"{\"src\":[\"" + Url("a-64x64.png") + "\"]}", -1},
      {R"({"src":[7]})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.images + " at " + std::to_string(c.index));
    OpenCarousel(c.images, c.index);
    // No driver here: a driver waits for the window to show, and these close before they ever do.
    EXPECT_TRUE(display_.loop().RunUntil([&] { return !IsOpen(frameHwnd_) && !IsOpen(imageHwnd_); },
                                         kit::test::kRealWaitBound));
  }
  // A list may come as an object: its members in order.
  OpenCarousel("{\"src\":{\"first\":\"" + Url("obj-300x300.png") + "\"}}", 0);
  kit::test::RealDriver arrows(frame_);
  EXPECT_TRUE(arrows.WaitUntil([&] { return ShowsPictureAt(300, 300); }));
  arrows.Click(L"swiper_close");
}

}  // namespace
