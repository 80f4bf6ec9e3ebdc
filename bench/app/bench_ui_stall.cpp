// The UI loop's worst stall in the main window while five downloads report their progress (each whole percent is a
// message that reaches the page, the progress circle and the download manager), the installed-software scan runs
// over 2 000 registry entries and the uninstall list scan hands the window its 2 000 entries, which the uninstall
// page (the tab shown) lists as they come. A 1 ms heartbeat on the UI loop records the longest gap between its
// turns.
//
// The main window is the program's own (skin archive, GTK window, WebKit browser on the devportal's page over TLS);
// the downloads come from the devportal in 80 slow blocks each; nothing they fetch is started (the shell records).
// Run from a Release build under a display: xvfb-run -a build-release/bench/app/bench_ui_stall

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "bench/machine_load.h"
#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "downloads/download_task_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/curl_global.h"
#include "kit/comp/dialog_responders.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/list_box.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/window_host.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "shell/cef_form.h"
#include "shell/cef_manager.h"
#include "shell/devportal_settings.h"
#include "shell/kit_resources.h"
#include "shell/misc_thread.h"
#include "shell/uninstall_page.h"
#include "software/install_zedarov.h"
#include "software/uninstall_zedarov.h"
#include "testing/fake_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kEntries = 2000;
constexpr int kDownloads = 5;

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04x", value);
  return buffer;
}

// A program's Uninstall key as Wine writes it.
std::string ProgramBlock(const std::string& key, int i) {
  const std::string n = std::to_string(i);
  return "[" + key + "] 1797422671\n#time=1dd8d559b6cb134\n\"DisplayName\"=\"\\x" + Hex4(0x6f14) + "\\x" +
         Hex4(0x793a) + " " + n + "\"\n\"DisplayVersion\"=\"1." + n + "\"\n\"EstimatedSize\"=dword:00000800\n" +
         "\"InstallLocation\"=\"C:\\\\Program Files\\\\App" + n + "\"\n\"Publisher\"=\"Maker " + n + "\"\n" +
         "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\App" + n + "\\\\uninst.exe\\\" /S\"\n\n";
}

void WriteHives(const fs::path& root) {
  std::ofstream system(root / "system.reg", std::ios::binary);
  system << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  for (int i = 0; i < kEntries; ++i) {
    system << ProgramBlock("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App" +
                               std::to_string(100000 + i),
                           i);
  }
  std::ofstream(root / "user.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
}

// The UI loop's heartbeat: the gaps between its turns, of which the longest is the worst stall.
class Heartbeat {
 public:
  Heartbeat() : source_(g_timeout_add(1, Beat, this)) {}
  ~Heartbeat() { g_source_remove(source_); }
  double WorstMs() const { return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end()); }
  double PercentileMs(double p) const {
    if (gaps_.empty()) return 0;
    std::vector<double> sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }

 private:
  static gboolean Beat(gpointer data) {
    auto* self = static_cast<Heartbeat*>(data);
    const auto now = Clock::now();
    self->gaps_.push_back(std::chrono::duration<double, std::milli>(now - self->last_).count());
    self->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  Clock::time_point last_ = Clock::now();
  std::vector<double> gaps_;
  guint source_;
};

bool Until(nbase::MessageLoop& loop, const std::function<bool()>& done, std::chrono::seconds bound) {
  return loop.RunUntil(done, bound);
}

}  // namespace

int main() {
  setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  CurlGlobalInit();
  vztest::FakeProgramFolder program;
  WriteHives(program.WindowsRootHost());
  nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);
  nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
  MiscThread misc("Global Misc Thread", MISC_THREAD_ID);
  misc.Start();
  misc.WaitUntilStarted();

  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.root = VZ_BENCH_PAGES;
  devportal::PortalServer portal(options);
  portal.AddRoutes(devportal::RegisterClientServiceRoutes);
  portal.AddRoutes(devportal::RegisterCatalogueRoutes);
  if (!portal.Start()) return 1;
  AimProductSettingsAt(portal, "/chengchuanguanjia/");
  service::CClientService::Instance().LoadIniSettings();
  service::CClientService::Instance().Request().SetBaseAddress(portal.TlsUrl("/"));
  if (!nim_comp::CefManager::GetInstance()->Initialize(VZ_WEB_EXTENSION_DIR, "")) return 1;
  KitResources kit_resources;
  kit_resources.Open(EmbeddedSkinArchive());
  kit::ConfigureScreenFromDisplay();
  kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
  platform::SetShellRecordingForTesting(true);
  kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return static_cast<int>(IDOK); });
  CefForm::SetQuitHandlerForTesting([] {});

  auto* form = new CefForm(L"");
  const HWND hwnd = form->Create(nullptr, CefForm::kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                                 0, false);
  form->CenterWindow();
  form->ShowWindow(true, true);
  // The first page shown and the service start's own scans over, so what follows is measured by itself.
  Until(loop, [&] { return CInstallZedaRov::GetInstance().PassCount() >= 1 &&
                           CUninstallZedaRov::GetInstance()->PassCount() >= 1; }, 120s);
  Until(loop, [] { return false; }, 2s);

  // The uninstall page shown, as a user waiting for its list sees it.
  form->SelectTab(7);
  Until(loop, [] { return false; }, 1s);

  // The same loop idle for a while first: how much this machine alone stalls it.
  std::optional<Heartbeat> idle(std::in_place);
  Until(loop, [] { return false; }, 8s);
  const double idle_worst = idle->WorstMs(), idle_p99 = idle->PercentileMs(0.99);
  idle.reset();

  std::optional<Heartbeat> heartbeat(std::in_place);
  const Clock::time_point start = Clock::now();
  // Each download is added by a page call of its own, and the install message comes on its own: each is one turn
  // of the loop, as in the program.
  for (int i = 0; i < kDownloads; ++i) {
    const std::string url = portal.TlsUrl("/test/slow?n=20971520&chunk=262144&delay_ms=100");
    const std::string task = R"({"softid":)" + std::to_string(9000 + i) + R"(,"downurl":")" + url +
                             R"(","filename":"bench)" + std::to_string(i) + R"(.exe","softname":"测试软件"})";
    loop.PostTask([task] { CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(task)); });
  }
  const int installed_passes = CInstallZedaRov::GetInstance().PassCount();
  const int uninstall_passes = CUninstallZedaRov::GetInstance()->PassCount();
  loop.PostTask([] { CInstallZedaRov::GetInstance().RequestScan(); });
  // The page's own rescan (as after an install): its rows go and the new scan's 2 000 come in as they are found.
  loop.PostTask([form] { form->UninstallPageForTesting()->OnProgramInstalled(); });
  const bool finished = Until(loop, [&] {
    return CDownloadTaskMgr::GetInstance().CopyDownloadingList().empty() &&
           CInstallZedaRov::GetInstance().PassCount() > installed_passes &&
           CUninstallZedaRov::GetInstance()->PassCount() > uninstall_passes;
  }, 180s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double worst = heartbeat->WorstMs(), p99 = heartbeat->PercentileMs(0.99);
  heartbeat.reset();
  auto* rows = dynamic_cast<ui::ListBox*>(form->FindControl(L"uninstall_list"));
  const std::size_t row_count = rows ? rows->GetCount() : 0;

  std::printf("%d downloads reporting progress, the installed scan and the uninstall list scan of %d entries "
              "(the uninstall page shown, %zu rows), %.1f s%s:\n"
              "  UI loop stalls: worst %.1f ms, 99th percentile %.1f ms (goal: worst under 16 ms); %s\n"
              "  the same loop idle on this machine: worst %.1f ms, 99th percentile %.1f ms\n",
              kDownloads, kEntries, row_count, seconds, finished ? "" : " (not all finished in time)", worst, p99,
              bench::MachineLoadText().c_str(), idle_worst, idle_p99);

  if (ui::WindowImplBase::FromHandle(hwnd)) kit::DestroyWindow(hwnd);
  Until(loop, [] { return false; }, 1s);
  CInstallZedaRov::GetInstance().StopWorker(5000);
  CUninstallZedaRov::GetInstance()->StopWorker(5s);
  nim_comp::CefManager::GetInstance()->UnInitialize();
  misc.Stop();
  nbase::ThreadManager::UnregisterThread();
  return 0;
}
