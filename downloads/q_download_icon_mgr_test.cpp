// The icon cache against the devportal over TLS: real transfers into real folders, and a real kit window on this
// thread hearing the icon-ready messages.
#include "downloads/q_download_icon_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devportal/icons/icon_routes.h"
#include "devportal/portal_server.h"
#include "devportal/silent_listener.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"
#include "testing/eventually.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

using namespace std::chrono_literals;
using platform::text::Utf8ToWide;
using Tasks = std::vector<std::unique_ptr<CDownIconTask>>;

struct IconReady {
  WPARAM id;
  LPARAM value;
  friend bool operator==(const IconReady&, const IconReady&) = default;
};

std::ostream& operator<<(std::ostream& out, const IconReady& heard) {
  return out << "{" << static_cast<std::intptr_t>(heard.id) << ", " << heard.value << "}";
}

// The icon-ready messages the window received, readable from the test.
class IconReadyListener {
 public:
  kit::WindowProc Proc() {
    return [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_ZEDAROV_ICON_READY) {
        std::lock_guard guard(lock_);
        heard_.push_back({wParam, lParam});
      }
      return 0;
    };
  }
  std::vector<IconReady> Heard() {
    std::lock_guard guard(lock_);
    return heard_;
  }
  void Clear() {
    std::lock_guard guard(lock_);
    heard_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<IconReady> heard_;
};

class IconCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CurlGlobalInit());
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterIconRoutes);
    ASSERT_TRUE(portal_->Start());
  }
  static void TearDownTestSuite() { portal_.reset(); }

  void SetUp() override {
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                          devportal::CertificateFile("ca.pem").wstring());
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    window_ = kit::CreateWindowHandle({L"IconTestWindow", L"icons", listener_.Proc(), true});
    ASSERT_NE(window_, nullptr);
    manager_ = std::make_shared<QDownloadIconMgr>();
  }
  void TearDown() override {
    if (manager_) manager_->StopWorker(10000);
    manager_.reset();
    kit::DestroyWindow(window_);
    nbase::ThreadManager::UnregisterThread();
    foundation::ClearProductSettingOverrides();
    program_.reset();
  }

  static std::wstring Url(const std::string& path) { return Utf8ToWide(portal_->TlsUrl(path)); }
  std::string CacheHost(const std::string& name) const { return program_->ProgramHost("softiconcache/" + name); }
  std::string PictureHost(const std::string& name) const { return program_->root().Host("temp/" + name); }
  std::wstring CachePath(const std::string& name) const { return manager_->IconCacheFolder() + Utf8ToWide(name); }

  // Runs this thread's loop until the window has heard `count` messages.
  bool HearAtLeast(std::size_t count) {
    return loop_.RunUntil([&] { return listener_.Heard().size() >= count; }, 30s);
  }
  // One worker fetches in queue order: once a last request with the window is heard, every earlier one is done.
  void FinishWith(std::int32_t softid) {
    manager_->DownloadSoftIcon(Url("/icons/" + std::to_string(softid) + ".png"), softid, 1, window_);
    ASSERT_TRUE(loop_.RunUntil(
        [&] {
          const std::vector<IconReady> heard = listener_.Heard();
          return !heard.empty() && heard.back() == IconReady{static_cast<WPARAM>(softid), 1};
        },
        30s));
  }
  // The worker is inside the transfer of this file once the sink has opened its part file.
  static bool TransferStarted(const std::string& host) {
    return vztest::Eventually([&] { return vztest::Exists(host + ".part"); });
  }

  static std::unique_ptr<devportal::PortalServer> portal_;
  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  IconReadyListener listener_;
  HWND window_ = nullptr;
  std::unique_ptr<vztest::FakeProgramFolder> program_;
  std::shared_ptr<QDownloadIconMgr> manager_;
};

std::unique_ptr<devportal::PortalServer> IconCacheTest::portal_;

TEST_F(IconCacheTest, CachedIconIsUsedOnlyWhenItDecodes) {
  const std::string png = devportal::IconPng("x");
  struct Case {
    const char* what;
    std::int32_t softid;
    std::string file;  // below the program folder; empty: none
    std::string bytes;
    bool used;
  };
  const Case cases[] = {
      {"missing", 11, "", "", false},
      {"empty", 12, "softiconcache/12.png", "", false},
      {"an error page", 13, "softiconcache/13.png", "<html><body>404 Not Found</body></html>", false},
      {"a picture", 15, "softiconcache/15.png", png, true},
      {"only in the leftover icons", 16, "data/softicon/softicon48/16.png", png, false},
      {"a negative id", -5, "softiconcache/-5.png", png, true},
  };
  for (const Case& c : cases) {
    if (!c.file.empty()) vztest::WriteBytes(program_->ProgramHost(c.file), c.bytes);
    const std::wstring expected =
        c.used ? CachePath(std::to_string(c.softid) + ".png") : QDownloadIconMgr::kDefaultSoftIcon;
    EXPECT_EQ(manager_->GetSoftIconPath(c.softid), expected) << c.what;
  }
}

TEST_F(IconCacheTest, KeptPictureIsFoundByItsUrlsPlainLastSegment) {
  vztest::WriteBytes(PictureHost("banner.png"), devportal::IconPng("banner"));
  vztest::WriteBytes(PictureHost("pic.png"), devportal::IconPng("pic"));
  vztest::WriteBytes(PictureHost("broken.png"), "<html></html>");
  vztest::WriteBytes(program_->root().Host("evil.png"), devportal::IconPng("evil"));
  const std::wstring folder = manager_->PictureFolder();
  ASSERT_EQ(folder, program_->root().Windows("temp") + L"\\");
  struct Case {
    std::wstring url;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"https://img.example/p/banner.png", folder + L"banner.png"},
      {L"https://img.example/p/banner.png?v=2#top", folder + L"banner.png"},
      {L"pic.png", folder + L"pic.png"},
      {L"https://img.example/p/broken.png", QDownloadIconMgr::kDefaultImage},
      {L"https://img.example/p/", QDownloadIconMgr::kDefaultImage},
      {L"https://img.example/p/..", QDownloadIconMgr::kDefaultImage},
      {L"https://img.example/p/..\\evil.png", QDownloadIconMgr::kDefaultImage},
      {L"https://img.example/p/Z:evil.png", QDownloadIconMgr::kDefaultImage},
      {L"", QDownloadIconMgr::kDefaultImage},
  };
  for (const Case& c : cases) EXPECT_EQ(manager_->GetImagePath(c.url), c.expected) << c.url;
}

// No service start here: a request that comes first is served by the worker it starts.
TEST_F(IconCacheTest, EveryRequestLandsWhereItsReaderLooksAndOnlyItsWindowHears) {
  const std::wstring bannerUrl = Url("/icons/banner.png?v=2");
  manager_->DownloadIconToDir(Url("/icons/0.png"), 0, QDownloadIconMgr::LocalIconFolder());
  manager_->DownloadSoftIcon(Url("/icons/1001.png"), 1001, 3, nullptr);
  manager_->DownloadSoftIcon(Url("/icons/1002.png"), 1002, 2, window_);
  EXPECT_TRUE(manager_->DownloadImage(bannerUrl, 0, window_));
  manager_->DownloadSoftIcon(Url("/icons/1003.png"), 1003, 1, window_);
  ASSERT_TRUE(HearAtLeast(3));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{1002, 2}, {0, 0}, {1003, 1}}));

  struct Landing {
    std::string host;
    std::string name;
  };
  const Landing landings[] = {
      {program_->ProgramHost("data/softicon/softicon48/0.png"), "0"},
      {CacheHost("1001.png"), "1001"},
      {CacheHost("1002.png"), "1002"},
      {PictureHost("banner.png"), "banner"},
      {CacheHost("1003.png"), "1003"},
  };
  for (const Landing& landing : landings) {
    EXPECT_EQ(vztest::ReadBytes(landing.host).value_or("<none>"), devportal::IconPng(landing.name)) << landing.host;
  }
  EXPECT_EQ(manager_->GetSoftIconPath(1001), CachePath("1001.png"));
  EXPECT_EQ(manager_->GetImagePath(bannerUrl), manager_->PictureFolder() + L"banner.png");
}

TEST_F(IconCacheTest, RefusedRequestsQueueNothing) {
  manager_->DownloadSoftIcon(L"", 7, 1, window_);
  manager_->DownloadSoftIcon(Url("/icons/7.png"), 0, 1, window_);
  manager_->DownloadIconToDir(L"", 8, QDownloadIconMgr::LocalIconFolder());
  const std::wstring hostile[] = {
      L"",
      Url("/icons/"),
      L"https://img.example/x/.",
      L"https://img.example/x/..",
      L"https://img.example/x/..\\..\\evil.png",
      L"https://img.example/x/C:evil.png",
      L"https://img.example/x/con",
      L"https://img.example/x/bad\x01name.png",
      L"https://img.example/x/" + std::wstring(300, L'a') + L".png",
  };
  for (const std::wstring& url : hostile) EXPECT_FALSE(manager_->DownloadImage(url, 0, window_)) << url;
  FinishWith(9);
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{9, 1}}));
  auto names = [](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
    return found;
  };
  EXPECT_EQ(names(program_->ProgramHost("softiconcache")), std::vector<std::string>{"9.png"});
  EXPECT_TRUE(names(program_->ProgramHost("data/softicon/softicon48")).empty());
  EXPECT_TRUE(names(program_->root().Host("temp")).empty());
}

// Nothing but a complete 200 answer lands under the name: an earlier icon survives a failed download.
TEST_F(IconCacheTest, BadAnswersAreNeverAnnouncedNorKept) {
  const std::string overCap = std::to_string(QDownloadIconMgr::kMaxPictureBytes + 1);
  const std::string earlier = devportal::IconPng("earlier");
  struct Case {
    const char* what;
    std::wstring url;
    std::int32_t softid;
    bool hadIcon;    // a good icon was cached before
    bool announced;  // the server said 200
  };
  const Case cases[] = {
      {"not found", Url("/test/status/404"), 21, false, false},
      {"not a picture", Url("/test/bytes?n=100"), 22, false, true},
      {"too large, announced", Url("/test/bytes?n=" + overCap), 23, false, false},
      {"too large, unannounced", Url("/test/chunked?n=" + overCap), 24, true, false},
      {"cut short", Url("/test/truncated?n=100&claim=200"), 25, true, false},
      {"nobody listening", L"https://127.0.0.1:1/26.png", 26, false, false},
      {"not http", L"file:///etc/passwd", 27, false, false},
  };
  for (const Case& c : cases) {
    if (c.hadIcon) vztest::WriteBytes(CacheHost(std::to_string(c.softid) + ".png"), earlier);
    manager_->DownloadSoftIcon(c.url, c.softid, 1, window_);
  }
  FinishWith(99);
  std::vector<IconReady> expected;
  for (const Case& c : cases) {
    if (c.announced) expected.push_back({static_cast<WPARAM>(c.softid), 1});
  }
  expected.push_back({99, 1});
  EXPECT_EQ(listener_.Heard(), expected);
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.softid) + ".png";
    const std::optional<std::string> kept = vztest::ReadBytes(CacheHost(name));
    if (c.hadIcon) {
      EXPECT_EQ(kept.value_or("<none>"), earlier) << c.what;
      EXPECT_EQ(manager_->GetSoftIconPath(c.softid), CachePath(name)) << c.what;
    } else {
      EXPECT_EQ(kept.has_value(), c.announced) << c.what;
      EXPECT_EQ(manager_->GetSoftIconPath(c.softid), QDownloadIconMgr::kDefaultSoftIcon) << c.what;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(program_->ProgramHost("softiconcache"))) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

TEST_F(IconCacheTest, RequestsQueuedDuringATransferFollowItInOrder) {
  manager_->DownloadSoftIcon(Url("/test/slow?n=4&chunk=1&delay_ms=250"), 31, 1, window_);
  ASSERT_TRUE(TransferStarted(CacheHost("31.png")));
  for (std::int32_t softid : {32, 33, 34}) {
    manager_->DownloadSoftIcon(Url("/icons/" + std::to_string(softid) + ".png"), softid, 1, window_);
  }
  ASSERT_TRUE(HearAtLeast(4));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{31, 1}, {32, 1}, {33, 1}, {34, 1}}));
}

// Pictures are judged by their header before anything decodes them: a picture of more pixels than the limits is
// refused however few bytes it packs them in, an icon larger than an icon's limit likewise.
TEST_F(IconCacheTest, PicturesAreJudgedByTheirHeaderBeforeAnyDecoding) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v & 0xFF)};
  };
  // A real picture's bytes with the header's size changed: only the header is ever read.
  const std::string real = devportal::IconPng("sized");
  const auto sized = [&](std::uint32_t width, std::uint32_t height) {
    return real.substr(0, 16) + be32(width) + be32(height) + real.substr(24);
  };
  // A GIF of 100 by 100 with `frames` frames of one pixel's data each.
  const auto gif = [](int frames) {
    std::string bytes = std::string("GIF89a") + std::string{100, 0, 100, 0, 0, 0, 0};
    for (int i = 0; i < frames; ++i) bytes += std::string{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
    return bytes + ";";
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool picture;  // taken as a carousel picture
    bool icon;     // taken as an icon
  };
  const Case cases[] = {
      {"a real picture", real, true, true},
      {"an icon's largest", sized(1024, 1024), true, true},
      {"one column more than an icon's", sized(1025, 1024), true, false},
      {"the widest picture", sized(8192, 2048), true, false},
      {"wider", sized(8193, 2), false, false},
      {"the most pixels", sized(4096, 4096), true, false},
      {"one column more", sized(4097, 4096), false, false},
      {"30000 by 30000", sized(30000, 30000), false, false},
      {"an animation within the pixels", gif(1600), true, true},
      {"an animation past them", gif(1700), false, false},
      {"a JPEG named .png", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x75\x30\x75\x30\x03", 12), false, false},
  };
  int id = 500;
  for (const Case& c : cases) {
    ++id;
    vztest::WriteBytes(CacheHost(std::to_string(id) + ".png"), c.bytes);
    vztest::WriteBytes(PictureHost(std::to_string(id) + ".png"), c.bytes);
    const std::wstring url = L"https://img.example/" + std::to_wstring(id) + L".png";
    EXPECT_EQ(manager_->GetImagePath(url) != QDownloadIconMgr::kDefaultImage, c.picture) << c.what;
    EXPECT_EQ(manager_->GetSoftIconPath(id) != QDownloadIconMgr::kDefaultSoftIcon, c.icon) << c.what;
  }
}

// A picture host that never answers: every transfer of it is one connection it holds.
class StalledHost {
 public:
  StalledHost() { ok_ = host_.Start(); }
  bool ok() const { return ok_; }
  std::wstring Url(const std::string& name) const {
    return L"https://127.0.0.1:" + std::to_wstring(host_.Port()) + L"/" + Utf8ToWide(name);
  }
  int Transfers() const { return host_.Accepted(); }

 private:
  devportal::SilentListener host_{devportal::SilentListener::Mode::Hold};
  bool ok_ = false;
};

// A carousel asks for its pictures again at every turn, and another window may ask for the same one: each picture
// is fetched once (the stall bound is short here, so copies would follow each other quickly).
TEST_F(IconCacheTest, APictureAskedForAgainIsOneTransfer) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"1");
  StalledHost host;
  ASSERT_TRUE(host.ok());
  for (int turn = 0; turn < 4; ++turn) {
    EXPECT_TRUE(manager_->DownloadImage(host.Url("stalled.png"), 0, window_, IconPriority::kAhead));
  }
  EXPECT_TRUE(manager_->DownloadImage(host.Url("stalled.png"), 0, nullptr, IconPriority::kAhead));
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/after.png"), 0, window_, IconPriority::kAhead));
  ASSERT_TRUE(HearAtLeast(1));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{0, 0}}));
  EXPECT_EQ(host.Transfers(), 1);
}

// The picture a window shows is fetched before icons and pictures fetched ahead that were asked for earlier, and a
// picture fetched ahead that is being fetched (the one the window showed before the user turned) makes way for it
// at once (the stall bound is the default here).
TEST_F(IconCacheTest, ThePictureOnScreenGoesFirstAndAPictureFetchedAheadMakesWayForIt) {
  const HWND carousel = kit::CreateWindowHandle({L"IconTestWindow", L"carousel", listener_.Proc(), true});
  ASSERT_NE(carousel, nullptr);
  manager_->DownloadSoftIcon(Url("/test/slow?n=4&chunk=1&delay_ms=250"), 90, 1, window_);
  ASSERT_TRUE(TransferStarted(CacheHost("90.png")));
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/ahead1.png"), 11, carousel, IconPriority::kAhead));
  manager_->DownloadSoftIcon(Url("/icons/91.png"), 91, 1, window_);
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/ahead2.png"), 12, carousel, IconPriority::kAhead));
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/shown.png"), 13, carousel, IconPriority::kOnScreen));
  ASSERT_TRUE(HearAtLeast(5));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{90, 1}, {0, 13}, {91, 1}, {0, 11}, {0, 12}}));

  listener_.Clear();
  StalledHost host;
  ASSERT_TRUE(host.ok());
  EXPECT_TRUE(manager_->DownloadImage(host.Url("stalled.png"), 11, carousel, IconPriority::kOnScreen));
  ASSERT_TRUE(vztest::Eventually([&] { return host.Transfers() == 1; }));
  // The user turns to another picture: the one shown before is among those fetched ahead now.
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/next.png"), 13, carousel, IconPriority::kOnScreen));
  ASSERT_TRUE(HearAtLeast(1)) << "the picture on screen waited for the stalled one fetched ahead";
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{0, 13}}));
  // The stalled one is taken up again once nothing more pressing waits.
  EXPECT_TRUE(vztest::Eventually([&] { return host.Transfers() == 2; }));
  manager_->ForgetWindow(carousel);
  kit::DestroyWindow(carousel);
}

// A window that goes away takes its requests with it: its stalled transfer ends, what it alone had queued is never
// fetched, and the next icon is fetched at once rather than after the stall bound (the default here).
TEST_F(IconCacheTest, NothingIsFetchedForAWindowThatIsGone) {
  const HWND carousel = kit::CreateWindowHandle({L"IconTestWindow", L"carousel", listener_.Proc(), true});
  ASSERT_NE(carousel, nullptr);
  StalledHost host;
  ASSERT_TRUE(host.ok());
  EXPECT_TRUE(manager_->DownloadImage(host.Url("stalled.png"), 0, carousel, IconPriority::kOnScreen));
  ASSERT_TRUE(vztest::Eventually([&] { return host.Transfers() == 1; }));
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/queued.png"), 0, carousel, IconPriority::kAhead));
  // Asked for by the closed window and by a requester without one: still fetched.
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/shared.png"), 0, carousel, IconPriority::kAhead));
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/shared.png"), 0, nullptr, IconPriority::kAhead));
  manager_->ForgetWindow(carousel);
  kit::DestroyWindow(carousel);

  manager_->DownloadSoftIcon(Url("/icons/77.png"), 77, 1, window_);
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.Heard().empty(); }, 15s))
      << "the next icon waited for the stalled picture of a window that is gone";
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{77, 1}}));
  // Fetched ahead too, and so after everything else fetched ahead.
  EXPECT_TRUE(manager_->DownloadImage(Url("/icons/last.png"), 5, window_, IconPriority::kAhead));
  ASSERT_TRUE(HearAtLeast(2));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{77, 1}, {0, 5}}));
  EXPECT_TRUE(vztest::Exists(PictureHost("shared.png")));
  EXPECT_FALSE(vztest::Exists(PictureHost("queued.png")));
  EXPECT_FALSE(vztest::Exists(PictureHost("stalled.png")));
  EXPECT_EQ(host.Transfers(), 1);
}

// A picture host that stops sending holds the one worker only for the stall bound (a setting; short here): the
// requests behind it still arrive, and the stalled one is not announced.
TEST_F(IconCacheTest, AStalledTransferEndsAfterTheBoundAndTheQueueGoesOn) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::TransferStallSeconds, L"1");
  manager_->DownloadSoftIcon(Url("/test/stall/81.png"), 81, 1, window_);
  manager_->DownloadSoftIcon(Url("/test/stall?after=10"), 82, 1, window_);
  // The server holds each stalled answer for a minute.
  manager_->DownloadSoftIcon(Url("/icons/83.png"), 83, 1, window_);
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.Heard().empty(); }, 20s));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{83, 1}}));
  EXPECT_EQ(manager_->GetSoftIconPath(81), QDownloadIconMgr::kDefaultSoftIcon);
  EXPECT_EQ(manager_->GetSoftIconPath(82), QDownloadIconMgr::kDefaultSoftIcon);
}

// The close waits for the transfer in progress; what was queued behind it in the same batch is not fetched.
TEST_F(IconCacheTest, StopLetsTheCurrentTransferEndAndFetchesNothingMore) {
  manager_->DownloadSoftIcon(Url("/test/slow?n=4&chunk=1&delay_ms=250"), 50, 1, window_);
  ASSERT_TRUE(TransferStarted(CacheHost("50.png")));
  // Both join the next batch, taken when 50 is done; 51 lasts long enough for the stop to come during it.
  manager_->DownloadSoftIcon(Url("/test/slow?n=8&chunk=1&delay_ms=250"), 51, 1, window_);
  manager_->DownloadSoftIcon(Url("/icons/52.png"), 52, 1, window_);
  ASSERT_TRUE(TransferStarted(CacheHost("51.png")));
  EXPECT_TRUE(manager_->StopWorker());
  loop_.RunUntilIdle();
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{50, 1}, {51, 1}}));
  EXPECT_FALSE(vztest::Exists(CacheHost("52.png")));
}

// After the close nothing is queued and no worker starts, until the next service start; a worker caught in a
// transfer that never answers is given up and still ends.
TEST_F(IconCacheTest, StoppedWorkerEndsAndRequestsWaitForTheNextStart) {
  struct Case {
    const char* what;
    bool stalled;  // inside a transfer that never answers
  };
  for (const Case& c : {Case{"idle", false}, Case{"inside a transfer", true}}) {
    auto manager = std::make_shared<QDownloadIconMgr>();
    const std::weak_ptr<QDownloadIconMgr> alive = manager;
    if (c.stalled) {
      manager->DownloadSoftIcon(Url("/test/stall/41.png"), 41, 1, window_);
      ASSERT_TRUE(TransferStarted(CacheHost("41.png"))) << c.what;
    } else {
      ASSERT_TRUE(manager->StartWorker()) << c.what;
    }
    EXPECT_EQ(manager->StopWorker(c.stalled ? 300 : QDownloadIconMgr::kStopWaitMs), !c.stalled) << c.what;
    EXPECT_FALSE(manager->DownloadImage(Url("/icons/late.png"), 0, window_)) << c.what;
    manager->DownloadSoftIcon(Url("/icons/42.png"), 42, 1, window_);
    // Had 42 been queued, the next start's worker would fetch it before 43.
    ASSERT_TRUE(manager->StartWorker()) << c.what;
    manager->DownloadSoftIcon(Url("/icons/43.png"), 43, 1, window_);
    ASSERT_TRUE(HearAtLeast(1)) << c.what;
    EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{43, 1}})) << c.what;
    EXPECT_FALSE(vztest::Exists(CacheHost("42.png"))) << c.what;
    EXPECT_FALSE(vztest::Exists(PictureHost("late.png"))) << c.what;
    // The worker holds a share while it runs: every worker, the abandoned one too, has ended.
    EXPECT_TRUE(manager->StopWorker()) << c.what;
    manager.reset();
    EXPECT_TRUE(vztest::Eventually([&] { return alive.expired(); })) << c.what;
    std::filesystem::remove(CacheHost("43.png"));
    listener_.Clear();
  }
}

TEST_F(IconCacheTest, ServiceStartKeepsTheWorkerARequestStarted) {
  manager_->DownloadSoftIcon(Url("/icons/61.png"), 61, 1, window_);
  ASSERT_TRUE(HearAtLeast(1));
  EXPECT_TRUE(manager_->StartWorker());
  manager_->DownloadSoftIcon(Url("/icons/62.png"), 62, 1, window_);
  ASSERT_TRUE(HearAtLeast(2));
  EXPECT_EQ(listener_.Heard(), (std::vector<IconReady>{{61, 1}, {62, 1}}));
  const std::weak_ptr<QDownloadIconMgr> alive = manager_;
  EXPECT_TRUE(manager_->StopWorker());
  manager_.reset();
  EXPECT_TRUE(vztest::Eventually([&] { return alive.expired(); }));
}

// Requests from many threads at once, with the service start among them, start exactly one worker: one stop
// ends everything. Two starts racing for the one slot would leave a request waiting for ever for a worker that
// never ends; the requests run on threads of their own that share what they use, so that shows as a failure here
// and the hung threads are left behind.
TEST_F(IconCacheTest, ConcurrentFirstRequestsStartOneWorker) {
  constexpr int kRounds = 25;
  constexpr int kRequesters = 6;
  struct Round {
    std::shared_ptr<QDownloadIconMgr> manager = std::make_shared<QDownloadIconMgr>();
    std::latch go{kRequesters + 1};
    std::atomic<int> returned{0};
  };
  for (int round = 0; round < kRounds; ++round) {
    auto shared = std::make_shared<Round>();
    const std::weak_ptr<QDownloadIconMgr> alive = shared->manager;
    for (int i = 0; i < kRequesters; ++i) {
      const std::wstring url = Url("/test/status/404");
      std::thread([shared, url, id = round * kRequesters + i + 1] {
        shared->go.arrive_and_wait();
        shared->manager->DownloadSoftIcon(url, id, 0, nullptr);
        ++shared->returned;
      }).detach();
    }
    std::thread([shared] {
      shared->go.arrive_and_wait();
      shared->manager->StartWorker();
      ++shared->returned;
    }).detach();
    ASSERT_TRUE(vztest::Eventually([&] { return shared->returned == kRequesters + 1; }))
        << "round " << round << ": a request or the start never returned";
    ASSERT_TRUE(shared->manager->StopWorker(10000)) << "round " << round;
    shared.reset();
    ASSERT_TRUE(vztest::Eventually([&] { return alive.expired(); })) << "round " << round;
  }
}

TEST_F(IconCacheTest, NoPictureIsKeptWithoutAPrivateTemporaryFolder) {
  const std::string elsewhere = program_->root().Host("elsewhere");
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, program_->root().Host("temp-link"));
  platform::fs::SetTempFolderForTesting(program_->root().Host("temp-link"));
  auto manager = std::make_shared<QDownloadIconMgr>();
  EXPECT_EQ(manager->PictureFolder(), L"");
  EXPECT_FALSE(manager->DownloadImage(Url("/icons/p.png"), 0, window_));
  EXPECT_EQ(manager->GetImagePath(Url("/icons/p.png")), QDownloadIconMgr::kDefaultImage);
  FinishWith(71);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_FALSE(std::filesystem::exists("p.png"));
}

}  // namespace
