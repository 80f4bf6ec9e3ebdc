// The UI thread as the program runs it: its window shown, closed with its close button, and its end, with the
// background thread idle or held by a long task (an uninstaller the user has not answered yet).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "kit/comp/dialog_responders.h"
#include "kit/nbase/thread_manager.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/real_driver.h"
#include "service/client_service.h"
#include "shell/cef_form.h"
#include "shell/cef_manager.h"
#include "shell/devportal_settings.h"
#include "shell/main_thread.h"
#include "software/install_zedarov.h"
#include "software/uninstall_zedarov.h"
#include "testing/fake_program.h"
#include "testing/process_runtime_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds the background thread until released (or a minute passed).
class HeldTask {
 public:
  void Hold() {
    std::unique_lock lock(mutex_);
    running_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 60s, [this] { return released_; });
    running_ = false;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Running() {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool released_ = false;
};

// Watches from a thread of its own whether X shows a window, until it no longer does (or half a minute passed).
class HidingWatch {
 public:
  explicit HidingWatch(unsigned long x_window)
      : thread_([this, x_window] {
          const auto start = Clock::now();
          while (kit::test::XShowsWindow(x_window) && Clock::now() - start < 30s) {
            std::this_thread::sleep_for(20ms);
          }
          hidden_at_.store(Clock::now());
        }) {}
  ~HidingWatch() {
    if (thread_.joinable()) thread_.join();
  }
  // When X first showed the window no more.
  Clock::time_point HiddenAt() {
    if (thread_.joinable()) thread_.join();
    return hidden_at_.load();
  }

 private:
  std::atomic<Clock::time_point> hidden_at_{};
  std::thread thread_;
};

// The UI thread of the program, whose user closes the window once it stands, while `held` (if any) holds the
// background thread.
class ClosingMainThread : public MainThread {
 public:
  explicit ClosingMainThread(std::shared_ptr<HeldTask> held) : held_(std::move(held)) {}
  Clock::time_point closed_at;
  std::unique_ptr<HidingWatch> hiding;

 protected:
  void Init() override {
    MainThread::Init();
    if (held_) nbase::ThreadManager::PostTask(MISC_THREAD_ID, [held = held_] { held->Hold(); });
    nbase::ThreadManager::PostDelayedTask(UI_THREAD_ID, [this] { CloseWindow(); }, 2s);
  }

 private:
  void CloseWindow() {
    ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(MainWindow());
    ASSERT_NE(window, nullptr);
    const unsigned long x_window = kit::test::XFactsOf(window).id;
    ASSERT_TRUE(kit::test::XShowsWindow(x_window));
    hiding = std::make_unique<HidingWatch>(x_window);
    closed_at = Clock::now();
    window->Close(1);
  }
  std::shared_ptr<HeldTask> held_;
};

class MainThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Named in the environment before the first thread starts (GTK's, the portal's, the browser's).
    vztest::ProcessRuntimeDir::Path();
    display_ok_ = kit::test::RealDisplay::StartGtk();
    if (!display_ok_) return;
    CurlGlobalInit();
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "test-pages";
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterClientServiceRoutes);
    ASSERT_TRUE(portal_->Start());
    AimProductSettingsAt(*portal_);
    ASSERT_TRUE(nim_comp::CefManager::GetInstance()->Initialize(VZ_WEB_EXTENSION_DIR, ""));
  }
  static void TearDownTestSuite() {
    if (nim_comp::CefManager::GetInstance()->IsInitialized()) nim_comp::CefManager::GetInstance()->UnInitialize();
    foundation::ClearProductSettingOverrides();
    portal_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    vztest::ProcessRuntimeDir::Empty();
    service::CClientService::Instance().LoadIniSettings();
    service::CClientService::Instance().Request().SetBaseAddress(portal_->TlsUrl("/"));
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
  }
  void TearDown() override {
    // As in the program, the scanners' workers outlive the window; the next test's service start waits for them.
    CInstallZedaRov::GetInstance().StopWorker(5000);
    CUninstallZedaRov::GetInstance()->StopWorker(5s);
    kit::SetWindowHostFactory(nullptr);
    program_.reset();
  }

  static inline bool display_ok_ = false;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
  std::unique_ptr<vztest::FakeProgramFolder> program_;
};

TEST_F(MainThreadTest, ClosingTheWindowEndsTheThreadAtOnceWhenNothingRuns) {
  ClosingMainThread main_thread(nullptr);
  main_thread.RunOnCurrentThreadWithLoop();
  const auto after_close = Clock::now() - main_thread.closed_at;
  EXPECT_LT(after_close, 5s);
  EXPECT_EQ(nbase::ThreadManager::CurrentThreadId(), -1) << "the UI thread gave up its id";
}

TEST_F(MainThreadTest, ALongTaskOnTheBackgroundThreadIsLeftToFinishAfterABoundedWait) {
  auto held = std::make_shared<HeldTask>();
  {
    ClosingMainThread main_thread(held);
    main_thread.RunOnCurrentThreadWithLoop();
    const auto after_close = Clock::now() - main_thread.closed_at;
    EXPECT_GE(after_close, MainThread::kBackgroundThreadStopBound);
    EXPECT_LT(after_close, MainThread::kBackgroundThreadStopBound + 5s);
    EXPECT_TRUE(held->Running()) << "the task was not cut short";
    // The window went from the screen as the close began, not when the wait for the background thread ended.
    ASSERT_NE(main_thread.hiding, nullptr);
    EXPECT_LT(main_thread.hiding->HiddenAt() - main_thread.closed_at, 2s);
  }
  held->Release();
}

}  // namespace
