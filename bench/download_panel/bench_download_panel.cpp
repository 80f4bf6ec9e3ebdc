// The download panel with 200 downloads, each reporting its progress 10 times a second, on a real GTK window under
// X: the kit's panel (DownloadForm on the GTK host, its rows from the skin, each progress text posted from another
// thread to an owner window that hands it to the panel, as the main window does) against GTK 3 doing the same with
// its own widgets (a GtkListBox in a window of the panel's size, one row per download with an icon, title, state
// text, hidden progress bar, delete and retry buttons and a fill behind the row; each progress text handed from the
// same kind of thread to the same UI loop, parsed the same way, its row looked up and those of its texts, bar and
// fill that changed set again: both sides skip what did not change). Both run in one process, alternating.
// Measured for each: the UI thread's CPU time per update (updates, layout and painting together) and the worst stall
// of the UI loop: the longest gap between two turns of a 1 ms heartbeat, as the UI thread's CPU time spent in it
// (what the loop's own work held it) and in real time, printed with the machine's load.
// Run under a display from a Release build:  xvfb-run -a build-release/bench/download_panel/bench_download_panel
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine_load.h"
#include "downloads/download_form.h"
#include "downloads/download_item.h"
#include "downloads/download_progress_json.h"
#include "downloads/download_task_mgr.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/curl_global.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTasks = 200;
constexpr int kUpdatesPerTaskPerSecond = 10;
constexpr auto kPhase = std::chrono::seconds(5);
constexpr int kRounds = 4;
constexpr int kFirstSoftId = 1000;
constexpr int kRowWidth = 280;  // the panel's list less the rows' margins

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::wstring SpeedText(int step) { return FormatDownloadSpeed(static_cast<std::uint32_t>(100 + step * 37 % 3000)); }

// Posts the progress texts of every download, 10 a second each, spread evenly over the phase, through `post`.
template <typename Post>
int ProduceProgress(const Post& post) {
  constexpr int kSlots = 20;  // every 5 ms one twentieth of the downloads report
  const auto slot = std::chrono::milliseconds(1000 / kUpdatesPerTaskPerSecond / kSlots);
  const auto start = Clock::now();
  int posted = 0;
  for (int tick = 0; Clock::now() - start < kPhase; ++tick) {
    for (int task = tick % kSlots; task < kTasks; task += kSlots) {
      const int step = tick / kSlots;
      post(MakeProgressJson(kFirstSoftId + task, 1, (step + task) % 101, SpeedText(step + task)));
      ++posted;
    }
    std::this_thread::sleep_until(start + slot * (tick + 1));
  }
  return posted;
}

// The UI loop's heartbeat: the longest gap between two of its turns, in real time and in the UI thread's CPU time
// (the work that held the loop, without the time the machine gave to other programs meanwhile).
struct Heartbeat {
  Clock::time_point last = Clock::now();
  double lastCpu = 0;
  double worstGapMs = 0;
  double worstBusyMs = 0;
  std::vector<double> busyMs;  // every gap's busy time
  guint source = 0;

  static gboolean Beat(gpointer data) {
    auto* self = static_cast<Heartbeat*>(data);
    const auto now = Clock::now();
    const double cpu = ThreadCpuSeconds();
    self->worstGapMs = std::max(self->worstGapMs, std::chrono::duration<double, std::milli>(now - self->last).count());
    self->worstBusyMs = std::max(self->worstBusyMs, (cpu - self->lastCpu) * 1e3);
    self->busyMs.push_back((cpu - self->lastCpu) * 1e3);
    self->last = now;
    self->lastCpu = cpu;
    return G_SOURCE_CONTINUE;
  }
  void Start() {
    last = Clock::now();
    lastCpu = ThreadCpuSeconds();
    worstGapMs = 0;
    worstBusyMs = 0;
    busyMs.clear();
    source = g_timeout_add(1, Beat, this);
  }
  void Stop() { g_source_remove(source); }
};

// What one phase measured, or all phases of a side together.
struct PhaseResult {
  long updates = 0;
  double cpuSeconds = 0;
  double worstGapMs = 0;
  double worstBusyMs = 0;
  std::vector<double> busyMs;

  void Add(const PhaseResult& phase) {
    updates += phase.updates;
    cpuSeconds += phase.cpuSeconds;
    worstGapMs = std::max(worstGapMs, phase.worstGapMs);
    worstBusyMs = std::max(worstBusyMs, phase.worstBusyMs);
    busyMs.insert(busyMs.end(), phase.busyMs.begin(), phase.busyMs.end());
  }
  double PerUpdateMicros() const { return updates > 0 ? cpuSeconds / static_cast<double>(updates) * 1e6 : 0; }
};

// One phase: the progress of every download is handed over from another thread through `post`, while the UI loop
// runs until `applied` has counted every update; the UI thread's CPU time and the heartbeat's gaps are taken.
template <typename Post>
PhaseResult MeasurePhase(const Post& post, const int& applied, const char* side, std::string& error) {
  PhaseResult result;
  Heartbeat heartbeat;
  heartbeat.Start();
  const double cpuBefore = ThreadCpuSeconds();
  std::atomic<int> posted{-1};
  std::thread producer([&] { posted = ProduceProgress(post); });
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  loop->RunUntil([&] { return posted >= 0 && applied >= posted; }, kPhase * 4);
  producer.join();
  loop->RunUntilIdle();
  result.cpuSeconds = ThreadCpuSeconds() - cpuBefore;
  heartbeat.Stop();
  result.worstGapMs = heartbeat.worstGapMs;
  result.worstBusyMs = heartbeat.worstBusyMs;
  result.busyMs = std::move(heartbeat.busyMs);
  result.updates = applied;
  if (applied != posted) {
    error = std::string(side) + " applied " + std::to_string(applied) + " of " + std::to_string(posted.load()) +
            " updates";
  }
  return result;
}

// What the program holds for the kit's side: its skin, pictures, a program folder, and a download manager whose
// downloading list has the 200 downloads.
struct ProgramState {
  vztest::FakeProgramFolder program;
  kit::DefaultSkinHarness harness;
  SkinArchive archive;
  std::unique_ptr<kit::ArchiveImageSource> source;
  std::unique_ptr<kit::ImageCache> images;
  nbase::MessageLoop loop{nbase::LoopContext::kProcessDefault};
  std::shared_ptr<CDownloadTaskMgr> manager = std::make_shared<CDownloadTaskMgr>();
  std::shared_ptr<QDownloadIconMgr> icons = std::make_shared<QDownloadIconMgr>();

  bool Prepare() {
    if (!harness.IsLoaded() || !archive.OpenFromMemory(EmbeddedSkinArchive()) || !CurlGlobalInit()) return false;
    source = std::make_unique<kit::ArchiveImageSource>(archive);
    images = std::make_unique<kit::ImageCache>(*source, kit::DefaultSkinHarness::kThemeRoot);
    ui::WindowImplBase::SetImageCache(images.get());
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
    manager->SetRescanRequest([] {});
    manager->SetIconRequest([](const std::wstring&, std::int32_t) {});
    // Each task's size query is refused at once: the downloads stay listed (as failed) until progress arrives.
    for (int task = 0; task < kTasks; ++task) {
      const std::string id = std::to_string(kFirstSoftId + task);
      const std::wstring request = platform::text::Utf8ToWide(
          R"({"softid":)" + id + R"(,"filename":"setup)" + id + R"(.exe","softname":"澄川示例软件 )" + id +
          R"(","downurl":"http://127.0.0.1:9/setup)" + id + R"(.exe","filelogo":""})");
      if (!manager->AddTask(request)) return false;
    }
    loop.RunUntil([&] { return manager->IsIdle(); }, std::chrono::seconds(60));
    return manager->IsIdle() && manager->CopyDownloadingList().size() == kTasks;
  }
};

ProgramState* g_program = nullptr;

// The main window's part: each progress text goes to the panel while it is open.
class BenchOwner : public ui::WindowImplBase {
 public:
  int applied = 0;

 protected:
  std::wstring GetWindowClassName() const override { return L"DovuVoziduz"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"bench_owner.xml"; }
  std::optional<std::string> GetSkinXml() override {
    return R"(<Window size="400,200" shadowattached="false"><VBox bkcolor="#fff4f8fc"/></Window>)";
  }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_ZEDAROV_DOWNLOAD_PROGRESS) return WindowImplBase::HandleMessage(message, wParam, lParam);
    if (DownloadForm* panel = DownloadForm::Find(); panel && wParam) {
      applied += panel->UpdateProgress(*reinterpret_cast<const std::wstring*>(wParam)) ? 1 : 0;
    }
    return 0;
  }
};

bool WaitMapped(ui::WindowImplBase* window) {
  return g_program->loop.RunUntil([&] { return window->GetHost() && window->GetHost()->IsMapped(); },
                                  std::chrono::seconds(10));
}

PhaseResult RunKitPhase(std::string& error) {
  auto* owner = new BenchOwner();
  const HWND ownerHwnd = owner->Create(nullptr, L"owner", WS_POPUP, 0, false, {0, 0, 400, 200});
  owner->ShowWindow(true, true);
  auto* panel = new DownloadForm(ownerHwnd, 500, 100, g_program->manager.get(), g_program->icons.get());
  panel->Create(ownerHwnd, DownloadForm::kWindowText, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  panel->ShowAtPoint();
  if (!WaitMapped(owner) || !WaitMapped(panel)) {
    error = "the panel never showed";
    return {};
  }
  g_program->loop.RunUntil([] { return false; }, std::chrono::milliseconds(300));

  const PhaseResult result = MeasurePhase(
      [&](std::wstring text) {
        kit::PostMessage(ownerHwnd, WM_ZEDAROV_DOWNLOAD_PROGRESS, kit::MakeHeapText(std::move(text)), 0);
      },
      owner->applied, "the panel", error);
  owner->Close();
  g_program->loop.RunUntilIdle();
  return result;
}

// GTK's side: the same rows as GTK widgets.
struct GtkRow {
  int softId = 0;
  std::string title;
  GtkWidget* fill = nullptr;
  GtkWidget* titleLabel = nullptr;
  GtkWidget* stateLabel = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* retry = nullptr;
};

void SetChangedText(GtkWidget* label, const std::string& text) {
  if (text != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

struct GtkPanel {
  GtkWidget* window = nullptr;
  std::vector<GtkRow> rows;
  int applied = 0;

  GtkWidget* MakeRow(const SoftTaskInfo& task, GtkRow& row) {
    row.softId = task.softId;
    row.title = platform::text::WideToUtf8(task.softName);
    GtkWidget* overlay = gtk_overlay_new();
    row.fill = gtk_drawing_area_new();
    gtk_widget_set_halign(row.fill, GTK_ALIGN_START);
    gtk_widget_set_size_request(row.fill, 0, 60);
    gtk_style_context_add_class(gtk_widget_get_style_context(row.fill), "fill");
    gtk_container_add(GTK_CONTAINER(overlay), row.fill);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_margin_start(line, 10);
    gtk_widget_set_margin_end(line, 10);
    GtkWidget* icon = gtk_image_new_from_icon_name("application-x-executable", GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
    gtk_box_pack_start(GTK_BOX(line), icon, FALSE, FALSE, 0);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    row.titleLabel = gtk_label_new(row.title.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(row.titleLabel), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(row.titleLabel), 0);
    row.bar = gtk_progress_bar_new();
    gtk_widget_set_no_show_all(row.bar, TRUE);
    row.stateLabel = gtk_label_new("下载失败，请重试");
    gtk_label_set_xalign(GTK_LABEL(row.stateLabel), 0);
    gtk_box_pack_start(GTK_BOX(texts), row.titleLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), row.bar, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(texts), row.stateLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), texts, TRUE, TRUE, 10);
    GtkWidget* remove = gtk_button_new_from_icon_name("user-trash-symbolic", GTK_ICON_SIZE_MENU);
    row.retry = gtk_button_new_from_icon_name("view-refresh-symbolic", GTK_ICON_SIZE_MENU);
    gtk_box_pack_start(GTK_BOX(line), remove, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), row.retry, FALSE, FALSE, 5);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), line);
    GtkWidget* item = gtk_list_box_row_new();
    gtk_container_add(GTK_CONTAINER(item), overlay);
    return item;
  }

  bool Build() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, ".fill { background-color: #e6f0ff; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 382);
    gtk_window_move(GTK_WINDOW(window), 500, 100);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = gtk_label_new("下载管理");
    gtk_widget_set_size_request(header, -1, 35);
    GtkWidget* tabs = gtk_stack_switcher_new();
    gtk_widget_set_size_request(tabs, -1, 35);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkWidget* list = gtk_list_box_new();
    const std::vector<SoftTaskInfo> tasks = g_program->manager->CopyDownloadingList();
    rows.resize(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) gtk_container_add(GTK_CONTAINER(list), MakeRow(tasks[i], rows[i]));
    gtk_container_add(GTK_CONTAINER(scroller), list);
    GtkWidget* footer = gtk_button_new_with_label("打开下载目录");
    gtk_box_pack_start(GTK_BOX(column), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), tabs, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), footer, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(window);
    return rows.size() == kTasks;
  }

  // The same steps as the panel's: parse, find the row, set the state text, bar, fill and title.
  void Apply(const std::wstring& text) {
    VqJsonEx::Document document;
    if (!document.Parse(text)) return;
    const std::int32_t softId = document.Find(L"softid").GetInt();
    const std::int32_t progress = document.Find(L"progress").GetInt();
    const std::int32_t state = document.Find(L"state").GetInt();
    const std::wstring speed = document.Find(L"speed").GetString();
    for (GtkRow& row : rows) {
      if (row.softId != softId) continue;
      // As a careful GTK program does, and as the kit's controls do: only what changed is set again.
      const std::string stateText = platform::text::WideToUtf8(DownloadItem::StateText(state, progress, speed));
      const double fraction = std::clamp(progress, 0, 100) / 100.0;
      if (gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(row.bar)) != fraction) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), fraction);
      }
      const int width = kRowWidth * std::clamp(progress, 0, 100) / 100;
      int current = 0;
      gtk_widget_get_size_request(row.fill, &current, nullptr);
      if (current != width) gtk_widget_set_size_request(row.fill, width, 60);
      SetChangedText(row.titleLabel, row.title);
      SetChangedText(row.stateLabel, stateText);
      ++applied;
      return;
    }
  }
};

struct GtkUpdate {
  GtkPanel* panel;
  std::wstring text;
};

gboolean ApplyGtkUpdate(gpointer data) {
  auto* update = static_cast<GtkUpdate*>(data);
  update->panel->Apply(update->text);
  return G_SOURCE_REMOVE;
}

void FreeGtkUpdate(gpointer data) { delete static_cast<GtkUpdate*>(data); }

PhaseResult RunGtkPhase(std::string& error) {
  GtkPanel panel;
  if (!panel.Build()) {
    error = "the GTK list has the wrong rows";
    return {};
  }
  g_program->loop.RunUntil([&] { return gtk_widget_get_mapped(panel.window); }, std::chrono::seconds(10));
  g_program->loop.RunUntil([] { return false; }, std::chrono::milliseconds(300));

  const PhaseResult result = MeasurePhase(
      [&](std::wstring text) {
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, ApplyGtkUpdate, new GtkUpdate{&panel, std::move(text)},
                                   FreeGtkUpdate);
      },
      panel.applied, "GTK", error);
  gtk_widget_destroy(panel.window);
  g_program->loop.RunUntilIdle();
  return result;
}

std::map<std::string, PhaseResult> g_totals;

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// One phase per run; the figures of all phases of a side add up in its totals.
void RunPhase(benchmark::State& state, PhaseResult (*phase)(std::string&), const std::string& side) {
  PhaseResult& totals = g_totals[side];
  for (auto _ : state) {
    std::string error;
    const PhaseResult result = phase(error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    totals.Add(result);
    state.SetIterationTime(result.PerUpdateMicros() * 1e-6);
    state.counters["worst_stall_ms"] = result.worstGapMs;
    state.counters["worst_busy_ms"] = result.worstBusyMs;
    state.counters["updates"] = static_cast<double>(result.updates);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  ProgramState program;
  g_program = &program;
  if (!program.Prepare()) {
    std::fprintf(stderr, "could not list the %d downloads\n", kTasks);
    return 1;
  }
  // Per-update figures: each run is one phase of 5 s, its time the UI thread's CPU time per update. The two sides
  // take turns, so a change in the machine's load touches both alike.
  for (int round = 1; round <= kRounds; ++round) {
    benchmark::RegisterBenchmark(("GtkListBox/" + std::to_string(round)).c_str(),
                                 [](benchmark::State& s) { RunPhase(s, RunGtkPhase, "gtk"); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("KitPanel/" + std::to_string(round)).c_str(),
                                 [](benchmark::State& s) { RunPhase(s, RunKitPhase, "kit"); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const PhaseResult& kit = g_totals["kit"];
  const PhaseResult& gtk = g_totals["gtk"];
  if (kit.updates > 0 && gtk.updates > 0) {
    std::printf("\n%d downloads, %d progress updates a second each, %d phases of %lld s per side, taking turns, "
                "%ld updates per side:\n", kTasks, kUpdatesPerTaskPerSecond, kRounds,
                static_cast<long long>(kPhase.count()), kit.updates);
    std::printf("  UI thread per update: kit panel %.1f us, GtkListBox %.1f us; kit/GTK %.2fx (goal: at most 1x)\n",
                kit.PerUpdateMicros(), gtk.PerUpdateMicros(), kit.PerUpdateMicros() / gtk.PerUpdateMicros());
    std::printf("  UI stall, the UI thread busy between two turns of its loop: kit panel worst %.1f ms, 99.9th "
                "percentile %.1f ms (goal under 16 ms); GtkListBox worst %.1f ms, 99.9th percentile %.1f ms; %s\n",
                kit.worstBusyMs, Percentile(kit.busyMs, 0.999), gtk.worstBusyMs, Percentile(gtk.busyMs, 0.999),
                bench::MachineLoadText().c_str());
    std::printf("  worst UI stall in real time (with the machine's other load): kit panel %.1f ms, GtkListBox %.1f ms\n",
                kit.worstGapMs, gtk.worstGapMs);
  }
  ui::WindowImplBase::SetImageCache(nullptr);
  kit::SetWindowHostFactory(nullptr);
  return 0;
}
