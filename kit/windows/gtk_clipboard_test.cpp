// Copy and paste between kit windows through the desktop's clipboard, driven by real keys through the X server
// (run under Xvfb).

#include "kit/windows/gtk_clipboard.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/gtk_test_support.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
constexpr auto kPasteBound = 10s;

class GtkClipboardTest : public GtkKitTest {
 protected:
  void SetUp() override {
    GtkKitTest::SetUp();
    if (HasFatalFailure()) return;
    skin_files_[L"cef/edit.xml"] = R"(<Window size="200,40" shadowattached="false"><VBox bkcolor="#ffffffff">
        <RichEdit name="edit" multiline="true"/></VBox></Window>)";
  }

  WindowImplBase* Open(int left) {
    auto* form = new TestSkinForm(L"EditForm", L"edit.xml");  // the kit owns it once created
    EXPECT_NE(form->Create(nullptr, L"edit", WS_POPUP, 0, false, {left, 100, left + 200, 140}), nullptr);
    auto* host = dynamic_cast<kit::GtkHost*>(form->GetHost());
    EXPECT_NE(host, nullptr);
    int draws = 0;
    gulong counter = g_signal_connect_after(host->drawing_area(), "draw", G_CALLBACK(CountDraw), &draws);
    form->ShowWindow(true, true);
    // Simulated input reaches a window only once the X server shows it.
    EXPECT_TRUE(loop_->RunUntil([&] { return draws > 0; }, kPasteBound)) << "the window never painted";
    g_signal_handler_disconnect(host->drawing_area(), counter);
    return form;
  }
  static gboolean CountDraw(GtkWidget*, cairo_t*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
  }
  static RichEdit* EditOf(WindowImplBase* form) { return dynamic_cast<RichEdit*>(form->FindControl(L"edit")); }

  // Clicks into the form's edit and presses the keys, held with `modifiers`, through the X server.
  void KeysInto(WindowImplBase* form, std::initializer_list<guint> keys, GdkModifierType modifiers) {
    auto* host = dynamic_cast<kit::GtkHost*>(form->GetHost());
    ASSERT_NE(host, nullptr);
    GdkWindow* target = gtk_widget_get_window(host->drawing_area());
    gdk_test_simulate_button(target, 20, 20, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(target, 20, 20, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    ASSERT_TRUE(loop_->RunUntil([&] { return form->GetFocusedControl() == EditOf(form); }, kPasteBound));
    for (guint key : keys) {
      gdk_test_simulate_key(target, 20, 20, key, modifiers, GDK_KEY_PRESS);
      gdk_test_simulate_key(target, 20, 20, key, modifiers, GDK_KEY_RELEASE);
    }
  }

};

TEST_F(GtkClipboardTest, CopyInOneWindowPasteInAnotherThroughTheDesktop) {
  WindowImplBase* source = Open(100);
  WindowImplBase* sink = Open(400);
  EditOf(source)->SetText(L"澄川\r\n软件管家");
  KeysInto(source, {GDK_KEY_a, GDK_KEY_c}, GDK_CONTROL_MASK);
  // Another program would see it: ask GTK's clipboard directly, not the kit's.
  std::string seen;
  ASSERT_TRUE(loop_->RunUntil(
      [&] {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        seen = text ? text : "";
        g_free(text);
        return seen == "澄川\n软件管家";
      },
      kPasteBound))
      << seen;
  EXPECT_EQ(EditOf(source)->GetText(), L"澄川\r\n软件管家") << "copying changes nothing";

  KeysInto(sink, {GDK_KEY_v}, GDK_CONTROL_MASK);
  EXPECT_TRUE(loop_->RunUntil([&] { return EditOf(sink)->GetText() == L"澄川\r\n软件管家"; }, kPasteBound))
      << ::testing::PrintToString(EditOf(sink)->GetText());

  // Cut: the source empties, the text stays on the clipboard for the next paste.
  KeysInto(source, {GDK_KEY_a, GDK_KEY_x}, GDK_CONTROL_MASK);
  EXPECT_TRUE(loop_->RunUntil([&] { return EditOf(source)->GetText().empty(); }, kPasteBound));
  KeysInto(source, {GDK_KEY_v, GDK_KEY_v}, GDK_CONTROL_MASK);
  EXPECT_TRUE(loop_->RunUntil(
      [&] { return EditOf(source)->GetText() == L"澄川\r\n软件管家澄川\r\n软件管家"; }, kPasteBound));
  source->Close();
  sink->Close();
}

TEST_F(GtkClipboardTest, TheDesktopClipboardLastsAsLongAsTheGtkHostFactory) {
  EXPECT_NE(dynamic_cast<kit::DesktopClipboard*>(&Clipboard::Current()), nullptr);
  kit::SetWindowHostFactory(nullptr);
  EXPECT_EQ(dynamic_cast<kit::DesktopClipboard*>(&Clipboard::Current()), nullptr) << "headless again: in-process";
}

}  // namespace
}  // namespace ui
