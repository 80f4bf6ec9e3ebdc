// Posted messages share the UI thread's GLib context with GTK: a real window must keep repainting while another
// thread streams messages at it. Needs an X display (run under Xvfb).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "testing/eventually.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;
constexpr UINT kProgress = WM_USER + 7;

// Owns a toplevel GTK window; destroying the toplevel frees its children.
class ScopedGtkWindow {
 public:
  ScopedGtkWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {}
  ~ScopedGtkWindow() { gtk_widget_destroy(window_); }
  ScopedGtkWindow(const ScopedGtkWindow&) = delete;
  ScopedGtkWindow& operator=(const ScopedGtkWindow&) = delete;
  GtkWidget* get() const { return window_; }

 private:
  GtkWidget* window_;
};

gboolean CountDraw(GtkWidget*, cairo_t* cr, gpointer draws) {
  cairo_set_source_rgb(cr, 0.2, 0.5, 0.9);
  cairo_paint(cr);
  ++*static_cast<std::atomic<int>*>(draws);
  return FALSE;
}

// An animation: every frame asks for the next repaint, as a progress bar or a spinner does.
gboolean AskForRepaint(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

// The producer keeps a backlog of posted messages, each a little work for the window, so the queue never runs dry.
class MessageStream {
 public:
  MessageStream(HWND target, int backlog) : target_(target), backlog_(backlog), thread_([this] { Run(); }) {}
  ~MessageStream() {
    streaming_ = false;
    thread_.join();
  }
  MessageStream(const MessageStream&) = delete;
  MessageStream& operator=(const MessageStream&) = delete;

  void Served() {
    const auto until = std::chrono::steady_clock::now() + 20us;
    while (std::chrono::steady_clock::now() < until) {
    }
    --queued_;
    ++served_;
  }
  int queued() const { return queued_.load(); }
  long served() const { return served_.load(); }

 private:
  void Run() {
    while (streaming_.load()) {
      if (queued_.load() >= backlog_) {
        std::this_thread::yield();
        continue;
      }
      ++queued_;
      if (!PostMessage(target_, kProgress, 0, 0)) --queued_;
    }
  }

  HWND target_;
  const int backlog_;
  std::atomic<bool> streaming_{true};
  std::atomic<int> queued_{0};
  std::atomic<long> served_{0};
  std::thread thread_;
};

TEST(WindowMessagesGtkTest, WindowKeepsRepaintingWhileMessagesStream) {
  // The accessibility bridge talks D-Bus, has nothing to do with the loop, and leaves allocations behind that the
  // leak checker reports.
  setenv("NO_AT_BRIDGE", "1", /*overwrite=*/1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  nbase::MessageLoop ui_loop(nbase::LoopContext::kProcessDefault);

  MessageStream* stream = nullptr;
  HWND target = CreateWindowHandle(WindowSpec{L"Progress", L"", [&](UINT message, WPARAM, LPARAM) -> LRESULT {
                                                if (message == kProgress && stream) stream->Served();
                                                return 0;
                                              }});
  ASSERT_NE(target, nullptr);

  ScopedGtkWindow window;
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 320, 200);
  gtk_container_add(GTK_CONTAINER(window.get()), area);
  std::atomic<int> draws{0};
  g_signal_connect(area, "draw", G_CALLBACK(CountDraw), &draws);
  gtk_widget_add_tick_callback(area, AskForRepaint, nullptr, nullptr);
  gtk_widget_show_all(window.get());
  ASSERT_TRUE(ui_loop.RunUntil([&] { return draws.load() >= 3; }, kBound)) << "the window never painted";

  MessageStream messages(target, 5000);
  stream = &messages;
  ASSERT_TRUE(vztest::Eventually([&] { return messages.queued() >= 5000; }));
  const int before = draws.load();
  ui_loop.RunUntil([] { return false; }, 2s);
  const int painted = draws.load() - before;
  const long served = messages.served();
  stream = nullptr;
  DestroyWindow(target);

  // About 120 at 60 Hz; the bound leaves room for a loaded machine, while a starved window paints one or two.
  EXPECT_GE(painted, 10) << "draws in 2 s while " << served << " messages were served";
  EXPECT_GT(served, 1000);
  RecordProperty("draws_in_2s", painted);
}

}  // namespace
}  // namespace kit
