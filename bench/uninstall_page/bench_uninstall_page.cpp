// The uninstall page with 2 000 programs: the rows built from the uninstall list (as its scan hands them over), the
// rows sorted by each mode of the sort box, and one keystroke in the search box, each followed by the list laid out
// and painted. Beside it, in the same run and over the same programs, GTK 3's own way of showing such a list: a
// GtkTreeView (fixed columns and row heights, its fast mode for long lists) over a GtkTreeModelSort over a
// GtkTreeModelFilter over a GtkListStore (icon, name, date, size, action), laid out and drawn at the page's list
// size; sorting sets the sort model's column, the keystroke refilters. Our side runs headless (painting offscreen),
// GTK's in an offscreen window. Both sides must show the same programs first in every order (checked at the end).
//
// The programs come from a generated hive file scanned once by the real uninstall list before timing.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/combo.h"
#include "kit/ui/list_box.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/window_impl_base.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "shell/bitmap_control.h"
#include "shell/icon_test_files.h"
#include "shell/uninstall_item.h"
#include "shell/uninstall_page.h"
#include "software/uninstall_sort.h"
#include "software/uninstall_zedarov.h"
#include "testing/fake_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 2000;
constexpr int kListWidth = 840;   // the page's list in the main window
constexpr int kListHeight = 517;
// The one character typed in the keystroke benchmarks; on GTK's side a name stays when it holds
// this character anywhere, so ProgramName(7), "Music Studio 7", and ProgramName(17), "Photo Viewer
// 17", stay while ProgramName(5) goes.
constexpr wchar_t kKeystroke[] = L"7";

// Formats the low 16 bits of value as four lowercase hex digits, zero-padded: 0xab gives "00ab"
// and 0x12345 gives "2345".
std::string Hex4(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04x", value & 0xffffu);
  return buffer;
}

// Names as installed programs have them: Chinese words and Latin ones, with a number.
std::wstring ProgramName(int i) {
  // The word cycles every eight programs and the index makes each name unique: ProgramName(9) is
  // kWords[1] plus " 9", that is "Photo Viewer 9".
  static const wchar_t* const kWords[] = {L"澄川输入法", L"Photo Viewer", L"视频播放器", L"Office Suite", L"压缩工具",
                                          L"Code Editor", L"浏览器", L"Music Studio"};
  return std::wstring(kWords[i % 8]) + L" " + std::to_wstring(i);
}

// Keeps ASCII characters as they are and writes every other character as "\x" plus Hex4 of its
// code, so names with Chinese words fit in the ASCII hive text; "Photo Viewer 1" passes through
// unchanged.
std::string Escaped(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c < 128) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x" + Hex4(static_cast<unsigned>(c));
    }
  }
  return out;
}

// Machine hive (32-bit view) with one Uninstall key per program; sizes and install days spread out.
void WriteHive(const std::string& root) {
  // Blocks are collected by key path so the std::map writes them sorted by path; with zero-padded
  // names such as "P00042" that order is also the index order.
  std::map<std::string, std::string> keys;
  for (int i = 0; i < kPrograms; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "P%05d", i);
    const std::string path =
        std::string("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\") + name;
    // Install times spread over 100 000 steps of 3000 seconds: for i = 1, (7919 % 100000) * 3000 =
    // 23 757 000, so seconds = 1 623 757 000, while i = 0 gives 1 600 000 000.
    const long long seconds = 1600000000LL + static_cast<long long>((i * 7919) % 100000) * 3000;
    // The same moment shifted by a fixed offset and scaled by 10 000 000 into 100-nanosecond
    // ticks, written below as the key's "#time=" line in hex.
    const unsigned long long file_time = (static_cast<unsigned long long>(seconds) + 11644473600ULL) * 10000000ULL;
    char time_hex[32];
    std::snprintf(time_hex, sizeof time_hex, "%llx", file_time);
    char size_hex[16];
    // EstimatedSize stays below 900 000: for i = 1 the value is 104 729, written as "00019919",
    // and i = 0 writes 0.
    std::snprintf(size_hex, sizeof size_hex, "%08x", static_cast<unsigned>((i * 104729) % 900000));
    // Each block holds the key header with the seconds, its time line and five values: one of the
    // five icon paths app0 to app4.ico that SetUp creates, the escaped name, a version, the size
    // and an uninstall command under the key's own folder.
    keys[path] = "[" + path + "] " + std::to_string(seconds) + "\n#time=" + time_hex + "\n" +
                 "\"DisplayIcon\"=\"C:\\\\Icons\\\\app" + std::to_string(i % 5) + ".ico\"\n" + "\"DisplayName\"=\"" +
                 Escaped(ProgramName(i)) + "\"\n\"DisplayVersion\"=\"1." + std::to_string(i % 10) + "\"\n" +
                 "\"EstimatedSize\"=dword:" + size_hex + "\n" + "\"UninstallString\"=\"C:\\\\Apps\\\\" + name +
                 "\\\\uninst.exe /S\"\n\n";
  }
  // The header marks a 64-bit hive, so the keys above sit under Wow6432Node, its 32-bit view.
  std::ofstream out(root + "/system.reg", std::ios::binary);
  out << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
  for (const auto& [path, block] : keys) out << block;
  // A user hive with only its header, so the user side of the scan finds no programs.
  std::ofstream(root + "/user.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
}

// The main window's skin with the uninstall page shown, wired as the main window wires it.
class PageWindow : public ui::WindowImplBase {
 public:
  // The manager is shared with Ours, so the scan Ours starts reports to this window.
  explicit PageWindow(std::shared_ptr<CUninstallZedaRov> manager) : manager_(std::move(manager)) {}
  UninstallPage& Page() { return *page_; }
  // During a scan each found entry arrives with a pointer to it in wParam and becomes a row, and
  // the scan's end calls OnScanDone; every other message goes to the base window.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ZEDAROV_UNINSTALL_ENTRY) {
      page_->AddUninstallRow(*reinterpret_cast<const UninstallEntry*>(wParam));
      return 1;
    }
    if (message == WM_ZEDAROV_UNINSTALL_SCAN_DONE) {
      page_->OnScanDone();
      return 1;
    }
    return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"BenchPage"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"main.xml"; }
  ui::Control* CreateControl(const std::wstring& class_name) override {
    if (class_name == L"BitmapControl") return new BitmapControl;
    if (class_name == L"CefControl") return new ui::NativeChildControl;
    return nullptr;
  }
  // Builds the page with hooks that reuse this window's control factory and the shared manager,
  // then hides the web, loading and main head controls and shows the uninstall page, so the list
  // gets the size it has in the main window.
  void InitWindow() override {
    UninstallPageHooks hooks;
    hooks.create_control = [this](const std::wstring& class_name) { return CreateControl(class_name); };
    hooks.manager = manager_;
    page_ = std::make_unique<UninstallPage>(*this, std::move(hooks));
    page_->InitUninstallPage();
    for (const wchar_t* hidden : {L"cef_control", L"vbox_loading", L"main_head_box"}) {
      FindControl(hidden)->SetVisible(false);
    }
    for (const wchar_t* shown : {L"main_uninstall", L"main_uninstall_head_box"}) FindControl(shown)->SetVisible(true);
    // Select events that bubble up to the root are handed to the page's OnSelect.
    GetRoot()->AttachBubbledEvent(ui::kEventSelect,
                                  [this](const ui::EventArgs& event) { return page_->OnSelect(event); });
  }

 private:
  std::shared_ptr<CUninstallZedaRov> manager_;
  std::unique_ptr<UninstallPage> page_;
};

// Our side: the program folder with its generated hive and icons, the skin and image cache the
// window paints with, the uninstall manager, the page window, and a copy of the scanned entries
// that both sides build from.
struct Ours {
  std::unique_ptr<vztest::FakeProgramFolder> program;
  std::unique_ptr<kit::DefaultSkinHarness> harness;
  SkinArchive archive;
  std::unique_ptr<kit::ArchiveImageSource> source;
  std::unique_ptr<kit::ImageCache> images;
  std::shared_ptr<CUninstallZedaRov> manager = std::make_shared<CUninstallZedaRov>();
  PageWindow* window = nullptr;
  std::vector<UninstallEntry> entries;

  // Order matters: the hive and icon files must exist before the scan, and the image cache is
  // installed before Create so the skin loads with it.
  void SetUp() {
    program = std::make_unique<vztest::FakeProgramFolder>();
    WriteHive(program->WindowsRootHost());
    fs::create_directories(program->DriveCHost("Icons"));
    // One icon file per colour, app0.ico to app4.ico, matching the five DisplayIcon paths the hive
    // uses.
    const std::uint32_t colours[] = {0xff2f80ed, 0xffeb5757, 0xff27ae60, 0xff9b51e0, 0xfff2994a};
    for (int i = 0; i < 5; ++i) {
      std::ofstream(program->DriveCHost("Icons/app" + std::to_string(i) + ".ico"), std::ios::binary)
          << icon_test::IconFile({{48, 32, colours[i]}});
    }
    harness = std::make_unique<kit::DefaultSkinHarness>();
    archive.OpenFromMemory(EmbeddedSkinArchive());
    source = std::make_unique<kit::ArchiveImageSource>(archive);
    images = std::make_unique<kit::ImageCache>(*source, kit::DefaultSkinHarness::kThemeRoot);
    ui::WindowImplBase::SetImageCache(images.get());
    manager->SetResidualFunctions({});
    window = new PageWindow(manager);
    window->Create(nullptr, L"澄川软件管家", WS_POPUP | WS_VISIBLE, 0);
    // The list's own scan, once, untimed: it fills the list the page acts on.
    const std::int32_t passes = manager->PassCount();
    // The scan reports to this window's handle, so its entries arrive as messages that
    // HandleMessage passes to the page.
    manager->Start(window->GetHWND());
    // Runs the loop until a new pass has finished and the page has left scanning, or five minutes
    // pass; comparing with the count taken before Start keeps an earlier pass from ending the
    // wait.
    nbase::MessageLoop::Current()->RunUntil(
        [&] { return manager->PassCount() > passes && !window->Page().IsScanning(); }, std::chrono::minutes(5));
    // Kept so each timed Build, and GTK's side, use the same programs without scanning again.
    entries = manager->CopyEntries();
    Show();
  }
  std::unique_ptr<kit::OffscreenCanvas> canvas;
  // The list as the screen would show it now: laid out, then painted (as GTK's side draws only its list).
  void Show() {
    // Lays out only when something asked for it, so each timed step pays for its own layout and
    // paint.
    if (window->NeedsArrange()) window->ArrangeNow();
    ui::Control* list = window->FindControl(L"uninstall_list");
    const ui::UiRect rect = list->GetPos();
    // The canvas is made once, big enough for the list's rect in window coordinates, and reused by
    // every later paint.
    if (!canvas) canvas = std::make_unique<kit::OffscreenCanvas>(rect.right, rect.bottom, window->GetRenderOptions());
    list->Paint(&canvas->Context(), rect);
  }
  void Build() {
    UninstallPage& page = window->Page();
    // Replays a scan without the worker: the page's setup again, then each stored entry through
    // AddUninstallRow and the end through OnScanDone, the same calls HandleMessage makes.
    page.InitUninstallPage();
    for (const UninstallEntry& entry : entries) page.AddUninstallRow(entry);
    page.OnScanDone();
    Show();
  }
  void Sort(int mode) {
    // Sorting goes through the sort box control rather than through the page.
    static_cast<ui::Combo*>(window->FindControl(L"combo_uninstall_sort"))->SelectItem(mode, true);
    Show();
  }
  void Search(const std::wstring& text) {
    // Setting the search box's text stands for the keystroke; Show then adds its layout and paint.
    static_cast<ui::RichEdit*>(window->FindControl(L"edit_uninstall_search"))->SetText(text);
    Show();
  }
  void TearDown() {
    window->Close();
    // The predicate is never true, so the loop runs the full 100 ms and the close's messages are
    // handled; then the worker gets up to 10 s to stop, and the global image cache is cleared
    // before Ours and its cache are freed.
    nbase::MessageLoop::Current()->RunUntil([] { return false; }, std::chrono::milliseconds(100));
    manager->StopWorker(std::chrono::seconds(10));
    ui::WindowImplBase::SetImageCache(nullptr);
  }
  // Counts only visible rows, so rows the search hides are left out though they stay in the list.
  int VisibleRows() {
    auto* list = static_cast<ui::ListBox*>(window->FindControl(L"uninstall_list"));
    int shown = 0;
    for (std::size_t i = 0; i < list->GetCount(); ++i) shown += list->GetItemAt(i)->IsVisible() ? 1 : 0;
    return shown;
  }
  // Name of the first visible row in list order, or empty when none is visible; main compares it
  // with GTK's first row after each sort.
  std::wstring FirstRow() {
    auto* list = static_cast<ui::ListBox*>(window->FindControl(L"uninstall_list"));
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
      auto* row = static_cast<UninstallItem*>(list->GetItemAt(i));
      if (row->IsVisible()) return row->GetName();
    }
    return {};
  }
};

// Benchmark functions are plain functions, so they reach our side through this pointer, set in
// main before any run.
Ours* g_ours = nullptr;
Ours& OurPage() { return *g_ours; }

// GTK: the store's columns.
enum Column { kIcon, kName, kDate, kSize, kAction, kSizeBytes, kTimeKey, kColumns };

// GTK's side: an offscreen window holding a scrolled tree view over sort, filter and list store,
// one icon shared by all rows, the search text read by Visible, and the surface each Show draws
// into.
struct Peer {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkListStore* store = nullptr;
  GtkTreeModel* filter = nullptr;
  GtkTreeModel* sort = nullptr;
  GdkPixbuf* icon = nullptr;
  std::string search;
  cairo_surface_t* surface = nullptr;

  // The filter's visible function: with an empty search every row stays; otherwise a row stays
  // when its UTF-8 name contains the search bytes anywhere, case-sensitive, and a row with no name
  // is dropped.
  static gboolean Visible(GtkTreeModel* model, GtkTreeIter* iter, gpointer data) {
    const std::string& search = static_cast<Peer*>(data)->search;
    if (search.empty()) return TRUE;
    gchar* name = nullptr;
    gtk_tree_model_get(model, iter, kName, &name, -1);
    const bool keep = name != nullptr && std::strstr(name, search.c_str()) != nullptr;
    g_free(name);
    return keep;
  }
  // Builds the whole model chain and view each time it runs; the icon and the surface are made
  // once and kept across builds.
  void Build(const std::vector<UninstallEntry>& entries) {
    if (!icon) {
      icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
      gdk_pixbuf_fill(icon, 0x2f80edff);
    }
    // Seven columns: five shown and two hidden sort keys, the size as a number and the install
    // time as a fixed-width string.
    store = gtk_list_store_new(kColumns, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                               G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING);
    for (const UninstallEntry& entry : entries) {
      const std::string name = platform::text::WideToUtf8(entry.displayName);
      const std::string date = platform::text::WideToUtf8(FormatInstallDate(entry.installTime));
      // A size of zero gets the fixed text instead of a formatted size.
      const std::string size =
          platform::text::WideToUtf8(entry.sizeBytes ? FormatSizeText(entry.sizeBytes) : std::wstring(L"未知大小"));
      char time_key[32];
      // Zero-padded fields make string order equal time order: year 2021, month 3, day 5, 08:04:09
      // gives "020210305080409", and any later moment gives a larger string.
      std::snprintf(time_key, sizeof time_key, "%05u%02u%02u%02u%02u%02u", entry.installTime.year,
                    entry.installTime.month, entry.installTime.day, entry.installTime.hour,
                    entry.installTime.minute, entry.installTime.second);
      GtkTreeIter iter;
      gtk_list_store_insert_with_values(store, &iter, -1, kIcon, icon, kName, name.c_str(), kDate, date.c_str(),
                                        kSize, size.c_str(), kAction, "一键卸载", kSizeBytes,
                                        static_cast<guint64>(entry.sizeBytes), kTimeKey, time_key, -1);
    }
    filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
    gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(filter), Visible, this, nullptr);
    sort = gtk_tree_model_sort_new_with_model(filter);
    view = gtk_tree_view_new_with_model(sort);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    // Fixed columns and row heights: the tree view's fast mode for long lists of like rows.
    const auto add_column = [this](GtkCellRenderer* renderer, const char* attribute, Column column, int width) {
      GtkTreeViewColumn* view_column =
          gtk_tree_view_column_new_with_attributes("", renderer, attribute, column, nullptr);
      gtk_tree_view_column_set_sizing(view_column, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(view_column, width);
      gtk_tree_view_append_column(GTK_TREE_VIEW(view), view_column);
    };
    GtkCellRenderer* pixbuf = gtk_cell_renderer_pixbuf_new();
    // The 60-pixel icon cell sets the height each row takes in fixed-height mode.
    g_object_set(pixbuf, "height", 60, nullptr);
    add_column(pixbuf, "pixbuf", kIcon, 70);
    // The shown widths, 70 + 400 + 120 + 130 + 90 = 810 pixels, fit in the list's 840.
    const struct {
      Column column;
      int width;
    } texts[] = {{kName, 400}, {kDate, 120}, {kSize, 130}, {kAction, 90}};
    for (const auto& text : texts) {
      GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
      g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
      add_column(renderer, "text", text.column, text.width);
    }
    // Set after every column was added with fixed sizing, which this mode needs.
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    // The offscreen window draws without a screen, and the scrolled window gets the page's list
    // size.
    window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(scrolled, kListWidth, kListHeight);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    // Our references are dropped: the view keeps the sort model, which keeps the filter, which
    // keeps the store, so store, filter and sort stay usable only until TearDown destroys the
    // window.
    g_object_unref(store);
    g_object_unref(filter);
    g_object_unref(sort);
    Show();
  }
  // Laid out and drawn, as a frame on the screen would be.
  void Show() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // The layout a frame would do first.
    gtk_container_check_resize(GTK_CONTAINER(window));
    // Created once at the list size and drawn over each time.
    if (!surface) surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kListWidth, kListHeight);
    cairo_t* cr = cairo_create(surface);
    // Only the scrolled list is drawn, matching our side, which paints only its list.
    gtk_widget_draw(gtk_bin_get_child(GTK_BIN(window)), cr);
    cairo_destroy(cr);
  }
  void Sort(int mode) {
    // Mode 0 sorts newest first by the time key, mode 1 largest first by size, mode 2 by name
    // ascending; mode must be 0, 1 or 2.
    static const Column kByMode[] = {kTimeKey, kSizeBytes, kName};
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sort), kByMode[mode],
                                         mode == 2 ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
    Show();
  }
  void Search(const std::string& text) {
    search = text;
    // Refilter reruns Visible on every store row, and the sort model above follows the new set.
    gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(filter));
    Show();
  }
  void TearDown() {
    if (window) gtk_widget_destroy(window);
    window = nullptr;
  }
  // Top-level rows of the sort model, which holds only the rows the filter keeps.
  int VisibleRows() { return gtk_tree_model_iter_n_children(sort, nullptr); }
  std::wstring FirstRow() {
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(sort, &iter)) return {};
    gchar* name = nullptr;
    gtk_tree_model_get(sort, &iter, kName, &name, -1);
    std::wstring first = platform::text::Utf8ToWide(name ? name : "");
    g_free(name);
    return first;
  }
};

// One Peer for the whole run, shared by the benchmarks and main's final check.
Peer& PeerPage() {
  static Peer peer;
  return peer;
}

// Each turn replays the full scan into the page and paints the result.
void OursBuild(benchmark::State& state) {
  Ours& ours = OurPage();
  for (auto _ : state) {
    ours.Build();
    // The previous rows are deleted in the loop's next turns; GTK's side times tearing its list down too.
    nbase::MessageLoop::Current()->RunUntilIdle();
  }
  state.counters["rows"] = ours.VisibleRows();
}

void GtkBuild(benchmark::State& state) {
  Peer& peer = PeerPage();
  for (auto _ : state) {
    // The previous view goes before each build, so GTK's time includes freeing the last list.
    peer.TearDown();
    peer.Build(OurPage().entries);
  }
  state.counters["rows"] = peer.VisibleRows();
}

// Each timed sort starts from another order, as a user's choice does.
void OursSort(benchmark::State& state) {
  Ours& ours = OurPage();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // The untimed sort to the next mode, for example from mode 2 to mode 0, gives the timed sort a
    // different order to change.
    ours.Sort((mode + 1) % 3);
    state.ResumeTiming();
    ours.Sort(mode);
  }
  state.counters["rows"] = ours.VisibleRows();
}

void GtkSort(benchmark::State& state) {
  Peer& peer = PeerPage();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    peer.Sort((mode + 1) % 3);
    state.ResumeTiming();
    peer.Sort(mode);
  }
  state.counters["rows"] = peer.VisibleRows();
}

void OursKeystroke(benchmark::State& state) {
  Ours& ours = OurPage();
  for (auto _ : state) {
    state.PauseTiming();
    // Cleared untimed, so each timed keystroke filters from the full list.
    ours.Search(L"");
    state.ResumeTiming();
    ours.Search(kKeystroke);
  }
  state.counters["rows"] = ours.VisibleRows();
}

void GtkKeystroke(benchmark::State& state) {
  Peer& peer = PeerPage();
  // The same character in UTF-8, for GTK's byte-wise match.
  const std::string keystroke = platform::text::WideToUtf8(kKeystroke);
  for (auto _ : state) {
    state.PauseTiming();
    peer.Search("");
    state.ResumeTiming();
    peer.Search(keystroke);
  }
  state.counters["rows"] = peer.VisibleRows();
}

// Console reporter that also records each benchmark's mean real time per iteration for the ratio
// table main prints.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Errored runs and aggregate rows are skipped; only plain iteration runs are recorded.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      // UseRealTime adds "/real_time" to names; cutting it stores "OursSort/0/real_time" as
      // "OursSort/0", the names main looks up.
      if (const std::size_t suffix = name.find("/real_time"); suffix != std::string::npos) name.erase(suffix);
      seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Zero means no record, for example when a filter skipped that benchmark; main then leaves the
  // pair out.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // GTK needs a display even for its offscreen window.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  // The loop must exist before SetUp, whose scan waits on it.
  nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);
  auto ours = std::make_unique<Ours>();
  g_ours = ours.get();
  OurPage().SetUp();
  // Built once before any benchmark, so GTK's sort and keystroke benchmarks have a view even when
  // GtkBuild is filtered out.
  PeerPage().Build(OurPage().entries);
  benchmark::RegisterBenchmark("GtkBuild", GtkBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("OursBuild", OursBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int mode = 0; mode < 3; ++mode) {
    benchmark::RegisterBenchmark("GtkSort", GtkSort)->Arg(mode)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OursSort", OursSort)->Arg(mode)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("GtkKeystroke", GtkKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("OursKeystroke", OursKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
  // Registration comes first so the parsed flags, such as a filter, apply to these benchmarks.
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both sides show the same programs first in each order.
  for (int mode = 0; mode < 3; ++mode) {
    // If the keystroke benchmarks ran, both searches still hold the keystroke, so this compares
    // the filtered lists.
    OurPage().Sort(mode);
    PeerPage().Sort(mode);
    // A difference is only printed; the exit code stays 0.
    if (OurPage().FirstRow() != PeerPage().FirstRow() || OurPage().VisibleRows() != PeerPage().VisibleRows()) {
      std::fprintf(stderr, "sort %d: the two sides differ\n", mode);
    }
  }
  std::printf("\n%d programs; ours/GTK (goal: at most 1x)\n", kPrograms);
  const std::pair<const char*, const char*> pairs[] = {
      {"OursBuild", "GtkBuild"},     {"OursSort/0", "GtkSort/0"}, {"OursSort/1", "GtkSort/1"},
      {"OursSort/2", "GtkSort/2"}, {"OursKeystroke", "GtkKeystroke"}};
  for (const auto& [mine, gtk] : pairs) {
    const double a = reporter.Seconds(mine);
    const double b = reporter.Seconds(gtk);
    // The ratio is our time over GTK's: 3 ms against 4 ms prints 0.75x, within the goal.
    if (a > 0 && b > 0) std::printf("  %-14s %8.2f ms   GTK %8.2f ms   %.2fx\n", mine, a * 1e3, b * 1e3, a / b);
  }
  // The window goes while the loop still runs; the list's worker ends before the program folder goes.
  PeerPage().TearDown();
  OurPage().TearDown();
  loop.RunUntilIdle();
  // Ours goes last, after the loop has drained the window's closing work.
  ours.reset();
  return 0;
}
