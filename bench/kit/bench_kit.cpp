// Building a list of 1 000 uninstall rows: the kit (skin file through the row cache, texts set, the list arranged)
// against GTK 3 doing the same with its own widgets (each row a GtkListBoxRow from a GtkBuilder string with the
// same parts: icon, name, hidden details button, filler, date and size, hidden progress box, action button; texts
// set; the list measured and size-allocated at the same width in an offscreen window). Both run warm and
// alternate. Then the UI loop: a GLib main loop paints the main window's skin into an offscreen canvas from an
// idle source while a 1 ms heartbeat records the longest gap between its turns; the worst stall is that gap.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"

namespace {

constexpr int kRows = 1000;
constexpr int kListWidth = 860;  // the uninstall list in the main window's page area
constexpr char kHostSkin[] =
    R"(<Window size="860,567" shadowattached="false"><ListBox name="uninstall_list" class="list"/></Window>)";

kit::DefaultSkinHarness& Harness() {
  static kit::DefaultSkinHarness harness;
  return harness;
}

std::wstring RowName(int i) { return L"澄川示例软件 " + std::to_wstring(i); }

void SetRowText(ui::ListContainerElement* row, const wchar_t* name, const std::wstring& text) {
  static_cast<ui::Label*>(row->FindSubControl(name))->SetText(text);
}

void KitRows(benchmark::State& state) {
  Harness();
  const auto create = kit::DefaultSkinHarness::FormControls();
  int height = 0;
  for (auto _ : state) {
    ui::Window window;
    window.LoadSkin(kHostSkin);
    auto* list = static_cast<ui::ListBox*>(window.FindControl(L"uninstall_list"));
    for (int i = 0; i < kRows; ++i) {
      auto* row = new ui::ListContainerElement;
      ui::GlobalManager::FillBoxWithCache(row, L"cef/uninstall_item.xml", create);
      SetRowText(row, L"label_name", RowName(i));
      SetRowText(row, L"label_date", L"2024-03-18");
      SetRowText(row, L"label_size", L"85.3M");
      list->Add(row);
    }
    window.ArrangeNow();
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

void GtkRows(benchmark::State& state) {
  int height = 0;
  for (auto _ : state) {
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* list = gtk_list_box_new();
    gtk_container_add(GTK_CONTAINER(window), list);
    for (int i = 0; i < kRows; ++i) {
      GtkBuilder* builder = gtk_builder_new_from_string(kGtkRow, -1);
      GtkWidget* row = GTK_WIDGET(gtk_builder_get_object(builder, "row"));
      std::string name = "澄川示例软件 " + std::to_string(i);
      gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "name")), name.c_str());
      gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "date")), "2024-03-18");
      gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder, "size")), "85.3M");
      gtk_container_add(GTK_CONTAINER(list), row);
      g_object_unref(builder);
    }
    gtk_widget_show(list);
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

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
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

// The UI loop with the main window painting on it.
struct StallProbe {
  using Clock = std::chrono::steady_clock;
  ui::Window window;
  ui::WindowAttributes attributes;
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
    self->window.RequestArrange();
    kit::Image image = Harness().Paint(self->window, "cef");
    benchmark::DoNotOptimize(image.Pixel(0, 0));
    self->worst_paint_ms = std::max(
        self->worst_paint_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (--self->paints_left > 0) return G_SOURCE_CONTINUE;
    g_main_loop_quit(self->loop);
    return G_SOURCE_REMOVE;
  }
  void Run() {
    ui::SkinDocument document = Harness().Build("cef/main.xml");
    attributes = document.window;
    window.SetSkin(std::move(document));
    Harness().Paint(window, "cef");  // pictures decoded once, as after the first frame
    loop = g_main_loop_new(nullptr, FALSE);
    last_beat = Clock::now();
    guint beat = g_timeout_add(1, Beat, this);
    g_idle_add(PaintOnce, this);
    g_main_loop_run(loop);
    g_source_remove(beat);
    g_main_loop_unref(loop);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  Harness();
  benchmark::RegisterBenchmark("GtkRows", GtkRows)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("KitRows", KitRows)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double kit_rows = reporter.Seconds("KitRows");
  const double gtk_rows = reporter.Seconds("GtkRows");
  if (kit_rows > 0 && gtk_rows > 0) {
    std::printf("\n%d uninstall rows built and laid out: kit %.1f ms, GTK %.1f ms; kit/GTK %.2fx (goal: at most 1x)\n",
                kRows, kit_rows * 1e3, gtk_rows * 1e3, kit_rows / gtk_rows);
  }
  StallProbe probe;
  probe.Run();
  std::printf("main window painted 300 times on the UI loop: worst stall %.1f ms (goal under 16 ms), longest paint "
              "%.1f ms\n", probe.worst_gap_ms, probe.worst_paint_ms);
  return 0;
}
