// The kit's list work against GTK 3 doing the same with its own widgets, in one run, warm, alternating.
//
// Building a list of 1 000 uninstall rows: the kit (skin file through the row cache, texts set, the list arranged)
// against GTK (GtkListBoxRows with the same parts: icon, name, hidden details button, filler, date and size, hidden
// progress box, action button; texts set; the list measured and size-allocated at the same width in an offscreen
// window), GTK's rows once built in code and once each parsed from a GtkBuilder string, as an application holding
// its row in a .ui file would.
//
// A wheel notch on lists of 1 000 and 10 000 rows: the kit's notch as the window handles it (dispatch, scroll,
// hover), then notch and repaint of the list's window into an offscreen canvas, against GTK scrolling its list in a
// GtkScrolledWindow by the same step and drawing the window into an image surface.
//
// Editing (edit_benchmarks.h): a keystroke, a caret blink and a wheel notch in an edit holding 10 000 lines or one
// 1 MB line, against a GtkTextView holding the same text.
//
// Then the UI loop: a GLib main loop paints from an idle source (the main window's skin, then the list scrolled a
// notch per turn) while a 1 ms heartbeat records the longest gap between its turns; the worst stall is that gap.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/kit/edit_benchmarks.h"
#include "bench/machine_load.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/window.h"
#include "kit/windows/window_impl_base.h"

namespace {

constexpr int kRows = 1000;
constexpr int kListWidth = 860;  // the uninstall list in the main window's page area
constexpr int kListHeight = 567;
constexpr int kNotch = 120;
constexpr int kNotchPixels = 60;  // one notch at 100 %
constexpr char kHostSkin[] =
    R"(<Window size="860,567" shadowattached="false"><ListBox name="uninstall_list" class="list"/></Window>)";

kit::DefaultSkinHarness& Harness() {
  static kit::DefaultSkinHarness harness;
  return harness;
}

std::wstring RowName(int i) { return L"澄川示例软件 " + std::to_wstring(i); }
std::string RowNameUtf8(int i) { return "澄川示例软件 " + std::to_string(i); }

void SetRowText(ui::ListContainerElement* row, const wchar_t* name, const std::wstring& text) {
  static_cast<ui::Label*>(row->FindSubControl(name))->SetText(text);
}

// The uninstall page's list with `rows` rows, texts set, not yet arranged.
std::unique_ptr<ui::Window> KitList(int rows) {
  auto window = std::make_unique<ui::Window>();
  window->LoadSkin(kHostSkin);
  auto* list = static_cast<ui::ListBox*>(window->FindControl(L"uninstall_list"));
  const auto create = kit::DefaultSkinHarness::FormControls();
  for (int i = 0; i < rows; ++i) {
    auto* row = new ui::ListContainerElement;
    ui::GlobalManager::FillBoxWithCache(row, L"cef/uninstall_item.xml", create);
    SetRowText(row, L"label_name", RowName(i));
    SetRowText(row, L"label_date", L"2024-03-18");
    SetRowText(row, L"label_size", L"85.3M");
    list->Add(row);
  }
  return window;
}

void KitRows(benchmark::State& state) {
  Harness();
  int height = 0;
  for (auto _ : state) {
    std::unique_ptr<ui::Window> window = KitList(kRows);
    window->ArrangeNow();
    auto* list = static_cast<ui::ListBox*>(window->FindControl(L"uninstall_list"));
    height = list->GetItemAt(kRows - 1)->GetPos().bottom;
    benchmark::DoNotOptimize(height);
  }
  state.counters["bottom"] = height;
  if (height < kRows * 60) state.SkipWithError(("the rows were not laid out: " + std::to_string(height)).c_str());
  state.counters["rows"] = kRows;
}

constexpr char kGtkRow[] = R"(<interface>
  <object class="GtkListBoxRow" id="row">
    <property name="visible">true</property>
    <child><object class="GtkBox"><property name="orientation">horizontal</property><property name="visible">true</property>
      <property name="height-request">60</property><property name="margin-start">10</property>
      <property name="margin-end">10</property>
      <child><object class="GtkImage" id="icon"><property name="pixel-size">48</property>
        <property name="icon-name">application-x-executable</property><property name="visible">true</property>
        <property name="margin-start">10</property></object></child>
      <child><object class="GtkLabel" id="name"><property name="label">软件标题</property>
        <property name="max-width-chars">30</property><property name="ellipsize">end</property>
        <property name="visible">true</property><property name="margin-start">12</property></object></child>
      <child><object class="GtkButton" id="details"><property name="label">详情</property>
        <property name="visible">false</property><property name="relief">none</property></object></child>
      <child><object class="GtkBox"><property name="hexpand">true</property><property name="visible">true</property>
      </object></child>
      <child><object class="GtkBox"><property name="width-request">250</property><property name="visible">true</property>
        <child><object class="GtkLabel" id="date"><property name="label">2022-12-07</property>
          <property name="width-request">120</property><property name="xalign">0</property>
          <property name="visible">true</property></object></child>
        <child><object class="GtkLabel" id="size"><property name="label">未知大小</property>
          <property name="visible">true</property></object></child>
      </object></child>
      <child><object class="GtkBox"><property name="width-request">250</property><property name="visible">false</property>
        <child><object class="GtkSpinner"><property name="visible">true</property></object></child>
        <child><object class="GtkLabel"><property name="label">卸载中....</property>
          <property name="visible">true</property></object></child>
      </object></child>
      <child><object class="GtkButton" id="uninstall"><property name="label">一键卸载</property>
        <property name="width-request">90</property><property name="height-request">30</property>
        <property name="valign">center</property><property name="visible">true</property>
        <property name="margin-end">10</property></object></child>
    </object></child>
  </object>
</interface>)";

// One row from the builder string, texts set.
GtkWidget* GtkRowFromBuilder(int i) {
  GtkBuilder* builder = gtk_builder_new_from_string(kGtkRow, -1);
  GtkWidget* row = GTK_WIDGET(gtk_builder_get_object(builder, "row"));
  gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "name")), RowNameUtf8(i).c_str());
  gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "date")), "2024-03-18");
  gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "size")), "85.3M");
  g_object_ref(row);  // the builder's reference goes with it; the list takes its own
  g_object_unref(builder);
  return row;
}

GtkWidget* Shown(GtkWidget* widget) {
  gtk_widget_show(widget);
  return widget;
}

// The same row built in code: the widgets, properties and texts of the builder string.
GtkWidget* GtkRowInCode(int i) {
  GtkWidget* row = Shown(gtk_list_box_row_new());
  GtkWidget* box = Shown(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_size_request(box, -1, 60);
  gtk_widget_set_margin_start(box, 10);
  gtk_widget_set_margin_end(box, 10);
  gtk_container_add(GTK_CONTAINER(row), box);

  GtkWidget* icon = Shown(gtk_image_new_from_icon_name("application-x-executable", GTK_ICON_SIZE_DIALOG));
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
  gtk_widget_set_margin_start(icon, 10);
  gtk_container_add(GTK_CONTAINER(box), icon);

  GtkWidget* name = Shown(gtk_label_new(RowNameUtf8(i).c_str()));
  gtk_label_set_max_width_chars(GTK_LABEL(name), 30);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  gtk_widget_set_margin_start(name, 12);
  gtk_container_add(GTK_CONTAINER(box), name);

  GtkWidget* details = gtk_button_new_with_label("详情");
  gtk_button_set_relief(GTK_BUTTON(details), GTK_RELIEF_NONE);
  gtk_container_add(GTK_CONTAINER(box), details);

  GtkWidget* filler = Shown(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_hexpand(filler, TRUE);
  gtk_container_add(GTK_CONTAINER(box), filler);

  GtkWidget* facts = Shown(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_size_request(facts, 250, -1);
  GtkWidget* date = Shown(gtk_label_new("2024-03-18"));
  gtk_widget_set_size_request(date, 120, -1);
  gtk_label_set_xalign(GTK_LABEL(date), 0);
  gtk_container_add(GTK_CONTAINER(facts), date);
  gtk_container_add(GTK_CONTAINER(facts), Shown(gtk_label_new("85.3M")));
  gtk_container_add(GTK_CONTAINER(box), facts);

  GtkWidget* loading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(loading, 250, -1);
  gtk_container_add(GTK_CONTAINER(loading), Shown(gtk_spinner_new()));
  gtk_container_add(GTK_CONTAINER(loading), Shown(gtk_label_new("卸载中....")));
  gtk_container_add(GTK_CONTAINER(box), loading);

  GtkWidget* uninstall = Shown(gtk_button_new_with_label("一键卸载"));
  gtk_widget_set_size_request(uninstall, 90, 30);
  gtk_widget_set_valign(uninstall, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(uninstall, 10);
  gtk_container_add(GTK_CONTAINER(box), uninstall);
  g_object_ref_sink(row);
  return row;
}

// `rows` rows of `make_row` in a list of an offscreen window; null list when the window is not wanted yet.
GtkWidget* GtkList(int rows, const std::function<GtkWidget*(int)>& make_row) {
  GtkWidget* list = gtk_list_box_new();
  for (int i = 0; i < rows; ++i) {
    GtkWidget* row = make_row(i);
    gtk_container_add(GTK_CONTAINER(list), row);
    g_object_unref(row);
  }
  gtk_widget_show(list);
  return list;
}

void GtkRows(benchmark::State& state, const std::function<GtkWidget*(int)>& make_row) {
  int height = 0;
  for (auto _ : state) {
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* list = GtkList(kRows, make_row);
    gtk_container_add(GTK_CONTAINER(window), list);
    gtk_widget_show(window);  // realises the offscreen window
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height_for_width(list, kListWidth, &minimum, &natural);
    GtkAllocation allocation = {0, 0, kListWidth, natural};
    gtk_widget_size_allocate(list, &allocation);
    GtkAllocation last;
    GtkWidget* last_row = GTK_WIDGET(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), kRows - 1));
    gtk_widget_get_allocation(last_row, &last);
    height = last.y + last.height;
    benchmark::DoNotOptimize(height);
    gtk_widget_destroy(window);
  }
  state.counters["bottom"] = height;
  if (height < kRows * 60) state.SkipWithError(("the rows were not allocated: " + std::to_string(height)).c_str());
  state.counters["rows"] = kRows;
}

void GtkRowsBuilderPerRow(benchmark::State& state) { GtkRows(state, GtkRowFromBuilder); }
void GtkRowsInCode(benchmark::State& state) { GtkRows(state, GtkRowInCode); }

// One notch at a time, down then up, so the list never reaches an end.
class NotchDirection {
 public:
  int Next() {
    down_ = !down_;
    return down_ ? -kNotch : kNotch;
  }

 private:
  bool down_ = false;
};

// The list's window laid out and painted once (pictures decoded), the pointer resting on the list.
struct KitScrollList {
  explicit KitScrollList(int rows) : window(KitList(rows)) {
    window->ArrangeNow();
    list = static_cast<ui::ListBox*>(window->FindControl(L"uninstall_list"));
    Harness().Paint(*window, "cef");
    window->InjectMouseMove(centre);
  }
  std::unique_ptr<ui::Window> window;
  ui::ListBox* list = nullptr;
  ui::CPoint centre{kListWidth / 2, kListHeight / 2};
};

void CheckScrolled(benchmark::State& state, int position) {
  if (position != 0 && position != kNotchPixels) {
    state.SkipWithError(("the list did not scroll by a notch: " + std::to_string(position)).c_str());
  }
}

void KitWheelNotch(benchmark::State& state) {
  KitScrollList scroll(static_cast<int>(state.range(0)));
  NotchDirection direction;
  for (auto _ : state) {
    scroll.window->InjectMouseWheel(scroll.centre, direction.Next());
    benchmark::DoNotOptimize(scroll.list->GetScrollPosY());
  }
  CheckScrolled(state, scroll.list->GetScrollPosY());
  state.counters["rows"] = static_cast<double>(state.range(0));
}

void KitWheelNotchPainted(benchmark::State& state) {
  KitScrollList scroll(static_cast<int>(state.range(0)));
  kit::OffscreenCanvas canvas(kListWidth, kListHeight, Harness().Options("cef"));
  NotchDirection direction;
  for (auto _ : state) {
    scroll.window->InjectMouseWheel(scroll.centre, direction.Next());
    ui::PaintWindowFrame(*scroll.window, canvas.Context());
  }
  CheckScrolled(state, scroll.list->GetScrollPosY());
  state.counters["rows"] = static_cast<double>(state.range(0));
}

// GTK's list in a scrolled window of the list's size, allocated; a notch moves its adjustment by the kit's step.
void GtkWheelNotchPainted(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(scrolled, kListWidth, kListHeight);
  gtk_container_add(GTK_CONTAINER(scrolled), GtkList(rows, GtkRowInCode));
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kListWidth, kListHeight);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);  // first frame: icons and glyphs loaded
  NotchDirection direction;
  for (auto _ : state) {
    const int delta = direction.Next();
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) - delta / kNotch * kNotchPixels);
    // What the frame clock's layout phase would do before the frame: the scrolled view is allocated again.
    gtk_container_check_resize(GTK_CONTAINER(window));
    gtk_widget_draw(window, cr);
  }
  const double position = gtk_adjustment_get_value(adjustment);
  if (gtk_adjustment_get_upper(adjustment) < rows * 60.0) state.SkipWithError("GTK's list was not allocated");
  CheckScrolled(state, static_cast<int>(position));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  gtk_widget_destroy(window);
  state.counters["rows"] = rows;
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

// The UI loop with a window painting on it from an idle source, 300 times; `turn` changes the window first. It paints
// into one canvas, as a host paints into its window's surface.
struct StallProbe {
  using Clock = std::chrono::steady_clock;
  ui::Window* window = nullptr;
  std::unique_ptr<kit::OffscreenCanvas> canvas;
  std::function<void()> turn;
  GMainLoop* loop = nullptr;
  Clock::time_point last_beat;
  double worst_gap_ms = 0;
  double worst_paint_ms = 0;
  int paints_left = 300;

  static gboolean Beat(gpointer data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto now = Clock::now();
    self->worst_gap_ms =
        std::max(self->worst_gap_ms, std::chrono::duration<double, std::milli>(now - self->last_beat).count());
    self->last_beat = now;
    return G_SOURCE_CONTINUE;
  }
  static gboolean PaintOnce(gpointer data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto start = Clock::now();
    self->turn();
    ui::PaintWindowFrame(*self->window, self->canvas->Context());
    self->worst_paint_ms = std::max(
        self->worst_paint_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (--self->paints_left > 0) return G_SOURCE_CONTINUE;
    g_main_loop_quit(self->loop);
    return G_SOURCE_REMOVE;
  }
  void Run(ui::Window& painted, std::function<void()> change) {
    window = &painted;
    turn = std::move(change);
    const ui::UiSize outer = painted.GetOuterSize();
    canvas = std::make_unique<kit::OffscreenCanvas>(outer.cx, outer.cy, Harness().Options("cef"));
    ui::PaintWindowFrame(painted, canvas->Context());  // pictures decoded once, as after the first frame
    loop = g_main_loop_new(nullptr, FALSE);
    last_beat = Clock::now();
    guint beat = g_timeout_add(1, Beat, this);
    g_idle_add(PaintOnce, this);
    g_main_loop_run(loop);
    g_source_remove(beat);
    g_main_loop_unref(loop);
  }
};

double Ms(const RecordingReporter& reporter, const std::string& name) { return reporter.Seconds(name) * 1e3; }

void PrintRatio(const char* what, double ours_ms, double peer_ms, const char* peer) {
  if (ours_ms <= 0 || peer_ms <= 0) return;
  std::printf("%s: kit %.3f ms, %s %.3f ms; kit/GTK %.2fx\n", what, ours_ms, peer, peer_ms, ours_ms / peer_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  Harness();
  benchmark::RegisterBenchmark("GtkRowsBuilderPerRow", GtkRowsBuilderPerRow)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("GtkRowsInCode", GtkRowsInCode)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("KitRows", KitRows)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int rows : {1000, 10000}) {
    benchmark::RegisterBenchmark("KitWheelNotch", KitWheelNotch)->Arg(rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("GtkWheelNotchPainted", GtkWheelNotchPainted)
        ->Arg(rows)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("KitWheelNotchPainted", KitWheelNotchPainted)
        ->Arg(rows)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  kit_bench::RegisterEditBenchmarks(Harness().Options("cef"));
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n");
  const double kit_rows = Ms(reporter, "KitRows/real_time");
  PrintRatio("1000 uninstall rows built and laid out, GTK rows built in code", kit_rows,
             Ms(reporter, "GtkRowsInCode/real_time"), "GTK");
  PrintRatio("1000 uninstall rows built and laid out, GTK rows parsed from a builder string each", kit_rows,
             Ms(reporter, "GtkRowsBuilderPerRow/real_time"), "GTK");
  for (int rows : {1000, 10000}) {
    const std::string arg = "/" + std::to_string(rows) + "/real_time";
    const double notch = Ms(reporter, "KitWheelNotch" + arg);
    if (notch > 0) std::printf("wheel notch on %d rows: kit %.3f ms (goal under 2 ms)\n", rows, notch);
    PrintRatio(("wheel notch and repaint on " + std::to_string(rows) + " rows").c_str(),
               Ms(reporter, "KitWheelNotchPainted" + arg), Ms(reporter, "GtkWheelNotchPainted" + arg), "GTK");
  }

  kit_bench::PrintEditRatios([&](const std::string& name) { return Ms(reporter, name); });

  StallProbe painting;
  {
    ui::Window main_window;
    main_window.SetSkin(Harness().Build("cef/main.xml"));
    painting.Run(main_window, [&] { main_window.RequestArrange(); });
  }
  std::printf("main window painted 300 times on the UI loop: worst stall %.1f ms (goal under 16 ms), longest paint "
              "%.1f ms; %s\n", painting.worst_gap_ms, painting.worst_paint_ms, bench::MachineLoadText().c_str());
  for (int rows : {1000, 10000}) {
    KitScrollList scroll(rows);
    NotchDirection direction;
    StallProbe scrolling;
    scrolling.Run(*scroll.window, [&] { scroll.window->InjectMouseWheel(scroll.centre, direction.Next()); });
    std::printf("list of %d rows scrolled a notch and painted 300 times on the UI loop: worst stall %.1f ms (goal "
                "under 16 ms), longest notch and paint %.1f ms; %s\n",
                rows, scrolling.worst_gap_ms, scrolling.worst_paint_ms, bench::MachineLoadText().c_str());
  }
  return 0;
}
