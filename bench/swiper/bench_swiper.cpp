// The carousel's picture switch with 4K pictures: a turn of the image window (the next picture found in the picture
// folder, fitted into the window, the window resized, centred, laid out and painted). Beside it, in the same run and
// over the same pictures, GTK 3's own way: a drawing area in an offscreen window that switches between the same
// pictures, held decoded as cairo surfaces, and paints the current one at the same 800 by 450, twice over: scaling
// the whole picture in every paint, and painting copies scaled once beforehand (what the carousel does since it
// keeps its scaled pictures). Our side runs headless (painting offscreen), as the tests' stand-in screen does.
//
// The pictures are 3840 by 2160 PNGs (the devportal's carousel pictures) in the picture folder of a program folder
// of the benchmark's own; each side decodes (and ours scales) them once before timing, so what is timed is the
// switch, not the decode. Ours decodes and scales every picture on its preparing thread as it opens; the first
// switch to each of them, once prepared, is timed on its own (against the peer painting copies scaled once, the
// same work), then the switches between kept copies. Goal: a switch under 16 ms (one frame at
// 60 Hz), the first one too.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/machine_load.h"
#include "devportal/pictures/picture_routes.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_compare.h"
#include "kit/render/image_cache.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/window_impl_base.h"
#include "platform/fs/path_map.h"
#include "platform/thread/sleep.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/scoped_env.h"
#include "windows/swiper_form.h"
#include "windows/swiper_form_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPictures = 4;
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kShownWidth = 800;  // what a 3840 by 2160 picture is fitted to
constexpr int kShownHeight = 450;
constexpr int kRounds = 10;
constexpr int kSwitchesPerRound = 20;
constexpr WPARAM kTurnNext = 2;
// Far beyond the preparing of three 4K pictures.
constexpr auto kPreparedBound = std::chrono::seconds(60);

std::string PictureName(int i) { return "shot" + std::to_string(i) + "-3840x2160.png"; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Ours {
  std::unique_ptr<vztest::FakeProgramFolder> program = std::make_unique<vztest::FakeProgramFolder>();
  // The picture folder is the user's private temporary folder, made under the runtime folder.
  vztest::ScopedEnv runtime{"VZ_RUNTIME_DIR", program->root().Host("run")};
  std::unique_ptr<kit::DefaultSkinHarness> harness = std::make_unique<kit::DefaultSkinHarness>();
  SkinArchive archive;
  std::unique_ptr<kit::ArchiveImageSource> source;
  std::unique_ptr<kit::ImageCache> images;
  SwiperForm* window = nullptr;
  std::unique_ptr<kit::OffscreenCanvas> canvas;
  std::vector<double> firstShows;  // the first switch to each picture prepared ahead

  bool SetUp(const std::vector<std::string>& pngs) {
    archive.OpenFromMemory(EmbeddedSkinArchive());
    source = std::make_unique<kit::ArchiveImageSource>(archive);
    images = std::make_unique<kit::ImageCache>(*source, kit::DefaultSkinHarness::kThemeRoot);
    ui::WindowImplBase::SetImageCache(images.get());
    const auto folder = platform::fs::ToHostPath(QDownloadIconMgr::GetInstance().PictureFolder());
    if (!folder) return false;
    std::string list = "{\"src\":[";
    for (int i = 0; i < kPictures; ++i) {
      std::ofstream(*folder + "/" + PictureName(i), std::ios::binary) << pngs[i];
      list += (i ? ",\"" : "\"") + std::string("https://img.example/") + PictureName(i) + "\"";
    }
    list += "]}";
    window = new SwiperForm(list, 0);
    if (!window->Create(nullptr, L"SwiperForm", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) return false;
    // Every picture, the one shown as the window opened too, is prepared on the window's thread.
    if (!WaitUntilPrepared()) return false;
    // Once round the carousel, apart from the switches timed later: the first switch to each prepared picture.
    for (int i = 0; i < kPictures; ++i) {
      const auto start = Clock::now();
      Switch();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (i + 1 < kPictures) firstShows.push_back(ms);
    }
    return !window->IsLoading() && Place()->ScaleCount() == 0;
  }
  SwiperFormPicture* Place() { return dynamic_cast<SwiperFormPicture*>(window->FindControl(L"swiper_image")); }
  bool WaitUntilPrepared() {
    const auto until = Clock::now() + kPreparedBound;
    while (Clock::now() < until) {
      nbase::MessageLoop::Current()->RunUntilIdle();
      if (Place() && Place()->KeptCount() == kPictures && !window->IsPreparingAhead()) return true;
      platform::Sleep(5);
    }
    return false;
  }
  // One turn as the frame's arrow sends it, then the window as the screen would show it.
  void Switch() {
    window->HandleMessage(WM_ZEDAROV_SWIPER_TURN, kTurnNext, 0);
    if (window->NeedsArrange()) window->ArrangeNow();
    const ui::UiRect outer = window->GetWindowRect(true);
    canvas = std::make_unique<kit::OffscreenCanvas>(outer.Width(), outer.Height(), window->GetRenderOptions());
    window->PaintWindow(canvas->Context());
  }
  // The last switch painted the current picture as the kit draws that file straight into the picture's place.
  bool PaintedThePicture() {
    const ui::UiRect place = window->FindControl(L"swiper_image")->GetPos();
    const std::wstring url = L"https://img.example/" + platform::text::Utf8ToWide(PictureName(window->CurrentIndex()));
    kit::OffscreenCanvas direct(place.Width(), place.Height(), window->GetRenderOptions());
    const std::wstring file = QDownloadIconMgr::GetInstance().GetImagePath(url);
    direct.Context().DrawImage({0, 0, place.Width(), place.Height()}, file, 0);
    const kit::Image painted = canvas->Snapshot();
    kit::Image shown(place.Width(), place.Height());
    for (int y = 0; y < place.Height(); ++y) {
      for (int x = 0; x < place.Width(); ++x) shown.Row(y)[x] = painted.Pixel(place.left + x, place.top + y);
    }
    return kit::CompareImages(shown, direct.Snapshot()).Within({});
  }
  void TearDown() {
    if (window) kit::PostMessage(window->GetHWND(), WM_CLOSE, 0, 0);
    nbase::MessageLoop::Current()->RunUntilIdle();
    ui::WindowImplBase::SetImageCache(nullptr);
  }
};

struct Peer {
  // Scale the picture in every paint (true), or paint copies scaled once in SetUp.
  bool scaleEachPaint = true;
  std::vector<cairo_surface_t*> pictures;
  cairo_surface_t* current = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  cairo_surface_t* target = nullptr;

  static gboolean Draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Peer*>(data);
    const int width = cairo_image_surface_get_width(self->current);
    const int height = cairo_image_surface_get_height(self->current);
    cairo_scale(cr, static_cast<double>(kShownWidth) / width, static_cast<double>(kShownHeight) / height);
    cairo_set_source_surface(cr, self->current, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    return TRUE;
  }
  static cairo_surface_t* ScaledOnce(cairo_surface_t* whole) {
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kShownWidth, kShownHeight);
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, static_cast<double>(kShownWidth) / kWidth, static_cast<double>(kShownHeight) / kHeight);
    cairo_set_source_surface(cr, whole, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return scaled;
  }
  bool SetUp(const std::vector<std::string>& pngs) {
    for (const std::string& png : pngs) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
      gdk_pixbuf_loader_close(loader, nullptr);
      GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
      if (!pixbuf) return false;
      cairo_surface_t* whole = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
      g_object_unref(loader);
      if (scaleEachPaint) {
        pictures.push_back(whole);
      } else {
        pictures.push_back(ScaledOnce(whole));
        cairo_surface_destroy(whole);
      }
    }
    window = gtk_offscreen_window_new();
    area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, kShownWidth, kShownHeight);
    g_signal_connect(area, "draw", G_CALLBACK(Draw), this);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kShownWidth, kShownHeight);
    current = pictures.front();
    for (int i = 0; i < kPictures; ++i) Switch(i);
    return true;
  }
  void Switch(int i) {
    current = pictures[static_cast<std::size_t>(i % kPictures)];
    gtk_widget_queue_draw(area);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gtk_container_check_resize(GTK_CONTAINER(window));
    cairo_t* cr = cairo_create(target);
    gtk_widget_draw(area, cr);
    cairo_destroy(cr);
  }
  void TearDown() {
    if (window) gtk_widget_destroy(window);
    for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
    cairo_surface_destroy(target);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);
  std::vector<std::string> pngs;
  for (int i = 0; i < kPictures; ++i) pngs.push_back(devportal::PicturePng("shot" + std::to_string(i), kWidth, kHeight));

  Ours ours;
  Peer peer;
  Peer keepingPeer;
  keepingPeer.scaleEachPaint = false;
  if (!ours.SetUp(pngs) || !peer.SetUp(pngs) || !keepingPeer.SetUp(pngs)) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  if (!ours.PaintedThePicture()) {
    std::fprintf(stderr, "our switch does not paint the picture as the kit draws its file\n");
    return 1;
  }
  const ui::UiRect shown = ours.window->GetWindowRect(false);
  if (shown.Width() != kShownWidth || shown.Height() != kShownHeight) {
    std::fprintf(stderr, "our window shows the picture at %dx%d, not %dx%d\n", shown.Width(), shown.Height(),
                 kShownWidth, kShownHeight);
    return 1;
  }
  // Short alternating rounds, so both sides meet the same state of the shared machine.
  std::vector<double> ourTimes, peerTimes, keepingPeerTimes;
  int next = 0;
  const auto timed = [](std::vector<double>& times, const auto& work) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSwitchesPerRound; ++i) timed(ourTimes, [&] { ours.Switch(); });
    for (int i = 0; i < kSwitchesPerRound; ++i) timed(peerTimes, [&] { peer.Switch(++next); });
    for (int i = 0; i < kSwitchesPerRound; ++i) timed(keepingPeerTimes, [&] { keepingPeer.Switch(++next); });
  }
  const double ourMedian = Median(ourTimes);
  const double peerMedian = Median(peerTimes);
  const double keepingPeerMedian = Median(keepingPeerTimes);
  std::sort(ourTimes.begin(), ourTimes.end());
  std::printf("%d pictures of %dx%d shown at %dx%d, %zu switches each\n", kPictures, kWidth, kHeight, kShownWidth,
              kShownHeight, peerTimes.size());
  std::printf("ours: median %.3f ms, worst %.3f ms (goal: under 16 ms); %s\n", ourMedian, ourTimes.back(),
              bench::MachineLoadText().c_str());
  const double firstMedian = Median(ours.firstShows);
  std::printf("ours, the first switch to each picture prepared ahead: median %.3f ms, worst %.3f ms (goal: under "
              "16 ms); ours/GTK copies scaled once %.2fx\n",
              firstMedian, *std::max_element(ours.firstShows.begin(), ours.firstShows.end()),
              firstMedian / keepingPeerMedian);
  std::printf("GTK drawing area scaling in every paint: median %.3f ms; ours/GTK %.3fx\n", peerMedian,
              ourMedian / peerMedian);
  std::printf("GTK drawing area painting copies scaled once: median %.3f ms; ours/GTK %.2fx\n", keepingPeerMedian,
              ourMedian / keepingPeerMedian);
  ours.TearDown();
  peer.TearDown();
  keepingPeer.TearDown();
  return 0;
}
