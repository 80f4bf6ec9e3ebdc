#include "bench/kit/edit_benchmarks.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

#include "kit/render/offscreen_canvas.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/window.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"

namespace kit_bench {
namespace {

constexpr int kWidth = 575;
constexpr int kHeight = 100;
constexpr int kNotch = 120;
constexpr UINT kBackspace = 0x08;
constexpr char kEditSkin[] = R"(<Window size="575,100" shadowattached="false"><VBox bkcolor="white">
    <RichEdit name="edit" class="simple" multiline="true" wantreturn="true" padding="10,5,5,5"/></VBox></Window>)";
// The kit's "system_13": the face it stands for, 13 pixels.
constexpr char kGtkCss[] = "textview { font-family: 'Noto Sans CJK SC'; font-size: 13px; }";

enum class Text { kTenThousandLines, kMegabyteLine };
constexpr const char* kTextNames[] = {"10000_lines", "1MB_line"};

const std::wstring& TextOf(Text which) {
  static const std::wstring lines = [] {
    std::wstring text;
    for (int i = 0; i < 10000; ++i) {
      text += (i ? L"\n" : L"") + std::wstring(L"第") + std::to_wstring(i) + L"行 https://dl.example/file-" +
              std::to_wstring(i) + L".exe";
    }
    return text;
  }();
  static const std::wstring line = [] {
    std::wstring text = L"https://dl.example/";
    while (text.size() < (1u << 20)) text += L"segment" + std::to_wstring(text.size()) + L"/";
    return text;
  }();
  return which == Text::kTenThousandLines ? lines : line;
}

// The edit focused, its caret in the middle of the text (scrolled there), painted once.
struct KitEdit {
  KitEdit(Text which, const kit::RenderOptions& options) : canvas(kWidth, kHeight, options) {
    window.LoadSkin(kEditSkin);
    edit = static_cast<ui::RichEdit*>(window.FindControl(L"edit"));
    window.ArrangeNow();
    const std::wstring& text = TextOf(which);
    edit->SetText(text);
    window.InjectFocus(true);
    edit->SetFocus();
    const int middle = static_cast<int>(text.size() / 2);
    edit->SetSel(middle, middle);
    Paint();
  }
  void Paint() { ui::PaintWindowFrame(window, canvas.Context()); }

  ui::Window window;
  ui::RichEdit* edit = nullptr;
  kit::OffscreenCanvas canvas;
  bool typed = false;
  bool down = false;
};

// A GtkTextView as an application would hold the same text: wrapped at the same width in a scrolled window.
struct GtkEdit {
  explicit GtkEdit(Text which) {
    window = gtk_offscreen_window_new();
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scrolled, kWidth, kHeight);
    view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 10);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 5);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 5);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 5);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kGtkCss, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    const std::wstring& text = TextOf(which);
    const std::string utf8 = platform::text::WideToUtf8(text);
    gtk_text_buffer_set_text(buffer, utf8.data(), static_cast<int>(utf8.size()));
    GtkTextIter middle;
    gtk_text_buffer_get_iter_at_offset(buffer, &middle, static_cast<int>(text.size() / 2));
    gtk_text_buffer_place_cursor(buffer, &middle);
    gtk_widget_grab_focus(view);
    adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(surface);
    // Scrolled to the caret once the text is laid out, as the kit's edit is.
    Frame();
    GdkRectangle caret;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &middle, &caret);
    gtk_adjustment_set_value(adjustment, caret.y - kHeight / 2);
    Frame();
  }
  ~GtkEdit() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    gtk_widget_destroy(window);
  }
  // What the frame clock does before showing the change: pending validation, allocation, then the drawing.
  void Frame() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    gtk_container_check_resize(GTK_CONTAINER(window));
    gtk_widget_draw(window, cr);
  }

  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkTextBuffer* buffer = nullptr;
  GtkAdjustment* adjustment = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool typed = false;
  bool down = false;
  bool cursor_shown = true;
};

kit::RenderOptions& Options() {
  static kit::RenderOptions options;
  return options;
}

// One of each per text for the whole run: laying out a megabyte is set-up, not what is measured.
KitEdit& KitEditOf(Text which) {
  static std::map<Text, std::unique_ptr<KitEdit>> edits;
  auto& edit = edits[which];
  if (!edit) edit = std::make_unique<KitEdit>(which, Options());
  return *edit;
}

GtkEdit& GtkEditOf(Text which) {
  static std::map<Text, std::unique_ptr<GtkEdit>> edits;
  auto& edit = edits[which];
  if (!edit) edit = std::make_unique<GtkEdit>(which);
  return *edit;
}

// The pixels a wheel notch scrolls the kit's edit, which GTK's view is scrolled by too.
int NotchPixels(Text which) {
  KitEdit& edit = KitEditOf(which);
  const int before = edit.edit->GetScrollOffsetY();
  edit.window.InjectMouseWheel({kWidth / 2, kHeight / 2}, -kNotch);
  const int step = edit.edit->GetScrollOffsetY() - before;
  edit.window.InjectMouseWheel({kWidth / 2, kHeight / 2}, kNotch);
  return step;
}

// A character typed at the caret, then taken back with Backspace: keystrokes that leave the text as it was.
void KitKeystroke(benchmark::State& state, Text which) {
  KitEdit& edit = KitEditOf(which);
  for (auto _ : state) {
    if (edit.typed) edit.window.InjectKeyDown(kBackspace);
    else edit.window.InjectChar(L'k');
    edit.typed = !edit.typed;
    edit.Paint();
  }
}

void GtkKeystroke(benchmark::State& state, Text which) {
  GtkEdit& edit = GtkEditOf(which);
  for (auto _ : state) {
    // What the view does with a key: the buffer edited as the user, the caret kept in view.
    if (edit.typed) {
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_mark(edit.buffer, &at, gtk_text_buffer_get_insert(edit.buffer));
      gtk_text_buffer_backspace(edit.buffer, &at, TRUE, TRUE);
    } else {
      gtk_text_buffer_insert_interactive_at_cursor(edit.buffer, "k", 1, TRUE);
    }
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(edit.view), gtk_text_buffer_get_insert(edit.buffer));
    edit.typed = !edit.typed;
    edit.Frame();
  }
}

// The caret's half period ends: the window is painted again with only the caret changed.
void KitBlink(benchmark::State& state, Text which) {
  KitEdit& edit = KitEditOf(which);
  for (auto _ : state) {
    edit.edit->Invalidate();
    edit.Paint();
  }
}

void GtkBlink(benchmark::State& state, Text which) {
  GtkEdit& edit = GtkEditOf(which);
  for (auto _ : state) {
    edit.cursor_shown = !edit.cursor_shown;
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(edit.view), edit.cursor_shown);
    edit.Frame();
  }
}

// One wheel notch, down then up, so the view never reaches an end.
void KitScroll(benchmark::State& state, Text which) {
  KitEdit& edit = KitEditOf(which);
  for (auto _ : state) {
    edit.down = !edit.down;
    edit.window.InjectMouseWheel({kWidth / 2, kHeight / 2}, edit.down ? -kNotch : kNotch);
    edit.Paint();
  }
}

void GtkScroll(benchmark::State& state, Text which) {
  GtkEdit& edit = GtkEditOf(which);
  const int step = NotchPixels(which);
  for (auto _ : state) {
    edit.down = !edit.down;
    gtk_adjustment_set_value(edit.adjustment, gtk_adjustment_get_value(edit.adjustment) + (edit.down ? step : -step));
    edit.Frame();
  }
  state.counters["pixels"] = step;
}

// The whole text pasted over itself (selected, replaced as the user's paste replaces a selection), then shown.
void KitPaste(benchmark::State& state, Text which) {
  KitEdit& edit = KitEditOf(which);
  const std::wstring& text = TextOf(which);
  for (auto _ : state) {
    edit.edit->SelectAll();
    edit.edit->ReplaceSel(text);
    edit.Paint();
  }
}

void GtkPaste(benchmark::State& state, Text which) {
  GtkEdit& edit = GtkEditOf(which);
  const std::string utf8 = platform::text::WideToUtf8(TextOf(which));
  for (auto _ : state) {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(edit.buffer, &start, &end);
    gtk_text_buffer_select_range(edit.buffer, &start, &end);
    gtk_text_buffer_delete_selection(edit.buffer, TRUE, TRUE);
    gtk_text_buffer_insert_interactive_at_cursor(edit.buffer, utf8.data(), static_cast<int>(utf8.size()), TRUE);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(edit.view), gtk_text_buffer_get_insert(edit.buffer));
    edit.Frame();
  }
}

struct Action {
  const char* name;
  void (*kit)(benchmark::State&, Text);
  void (*gtk)(benchmark::State&, Text);
};
constexpr Action kActions[] = {
    {"Keystroke", KitKeystroke, GtkKeystroke},
    {"Blink", KitBlink, GtkBlink},
    {"Scroll", KitScroll, GtkScroll},
    // Last: it leaves the caret at the text's end.
    {"Paste", KitPaste, GtkPaste},
};

std::string Name(const char* side, const Action& action, Text which) {
  return std::string(side) + "Edit" + action.name + "/" + kTextNames[static_cast<int>(which)];
}

}  // namespace

void RegisterEditBenchmarks(const kit::RenderOptions& options) {
  Options() = options;
  for (Text which : {Text::kTenThousandLines, Text::kMegabyteLine}) {
    for (const Action& action : kActions) {
      benchmark::RegisterBenchmark(Name("Kit", action, which).c_str(), action.kit, which)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(Name("Gtk", action, which).c_str(), action.gtk, which)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

void PrintEditRatios(const std::function<double(const std::string&)>& milliseconds) {
  for (Text which : {Text::kTenThousandLines, Text::kMegabyteLine}) {
    for (const Action& action : kActions) {
      const double kit = milliseconds(Name("Kit", action, which) + "/real_time");
      const double gtk = milliseconds(Name("Gtk", action, which) + "/real_time");
      if (kit <= 0 || gtk <= 0) continue;
      std::printf("edit holding %s, %s and repaint: kit %.3f ms, GtkTextView %.3f ms; kit/GTK %.2fx%s\n",
                  kTextNames[static_cast<int>(which)], action.name, kit, gtk, kit / gtk,
                  &action == &kActions[std::size(kActions) - 1] ? "" : " (goal at most 1x and under 16 ms)");
    }
  }
}

}  // namespace kit_bench
