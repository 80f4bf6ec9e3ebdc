// A control's tooltip in a real GTK window under Xvfb: the pointer rests on it, a small pop-up shows its text near
// the pointer, a press takes it down.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/tool_tip_layout.h"
#include "kit/windows/gtk_test_support.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
// The limit for each wait on the real display; each wait ends as soon as its condition holds.
constexpr auto kTipBound = 10s;

class ToolTipGtkTest : public GtkKitTest {
 protected:
  void SetUp() override {
    GtkKitTest::SetUp();
    // Stops when the base setup failed, for example when it has no display.
    if (HasFatalFailure()) return;
    skin_files_[L"cef/tip.xml"] = R"(<Window size="200,80" shadowattached="false"><VBox bkcolor="#fff4f8fc">
        <Button name="uninstall" width="80" height="30" bkcolor="#ff3d86f8" tooltip="卸载此软件"/>
      </VBox></Window>)";
    form_ = new TestSkinForm(L"GtkTipForm", L"tip.xml");  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"tip", WS_POPUP, 0, true, {300, 200, 500, 280}), nullptr);
    host_ = dynamic_cast<kit::GtkHost*>(form_->GetHost());
    ASSERT_NE(host_, nullptr);
    form_->ShowWindow(true, true);
    // OriginOf gives (-1,-1) until the drawing area is viewable, so this waits for the map at the
    // requested origin; there is no shadow band, so the outer rect and the client both start at
    // 300,200.
    ASSERT_TRUE(loop_->RunUntil([&] { return OriginOf(gtk_widget_get_window(host_->drawing_area())) == CPoint{300, 200}; },
                                kTipBound));
  }
  // Screen origin of a viewable window; a null or unmapped window yields (-1,-1), which never
  // matches a real position.
  static CPoint OriginOf(GdkWindow* window) {
    if (!window || !gdk_window_is_viewable(window)) return {-1, -1};
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return {x, y};
  }

  TestSkinForm* form_ = nullptr;
  kit::GtkHost* host_ = nullptr;
};

TEST_F(ToolTipGtkTest, RestingPointerShowsAPopUpBelowItAndAPressTakesItDown) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  CPoint client{20, 15};
  // Screen point = window origin + client point, which is (320,215).
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), 300 + client.x, 200 + client.y);
  // Waiting until the form has seen the pointer at (20,15) means the rest timer runs from that
  // point.
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetLastMousePos() == client; }, kTipBound));
  ASSERT_TRUE(loop_->RunUntil([&] { return host_->tool_tip() && host_->tool_tip()->IsShown(); }, kTipBound))
      << "no tooltip after the pointer rested";
  kit::GtkToolTipWindow* tip = host_->tool_tip();
  EXPECT_EQ(tip->GetText(), L"卸载此软件");
  GdkWindow* tip_window = nullptr;
  ASSERT_TRUE(loop_->RunUntil(
      [&] {
        tip_window = gtk_widget_get_window(tip->toplevel());
        // 215 + the 20-unit gap below the pointer at 100 % gives 235.
        return OriginOf(tip_window) == CPoint{320, 235};  // at the pointer's x, 20 below it
      },
      kTipBound))
      << "pop-up at " << OriginOf(tip_window).x << "," << OriginOf(tip_window).y;
  // The window must be exactly as big as the layout's measure.
  UiSize size = kit::ToolTipLayout::Measure(L"卸载此软件", GlobalManager::GetTextMeasurer());
  EXPECT_EQ(gdk_window_get_width(tip_window), size.cx);
  EXPECT_EQ(gdk_window_get_height(tip_window), size.cy);
  // Its text is painted: dark pixels on the light pop-up.
  int dark = 0;
  loop_->RunUntil(
      [&] {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(tip_window, 0, 0, size.cx, size.cy);
        if (!shot) return false;
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        int stride = gdk_pixbuf_get_rowstride(shot);
        int channels = gdk_pixbuf_get_n_channels(shot);
        dark = 0;
        // The 2-pixel edge is skipped; only the first channel is read, and below 128 counts as
        // dark.
        for (int y = 2; y < size.cy - 2; ++y) {
          for (int x = 2; x < size.cx - 2; ++x) {
            if (pixels[y * stride + x * channels] < 128) ++dark;
          }
        }
        g_object_unref(shot);
        // Painting may lag the map, so the capture is retried until more than 20 dark pixels
        // appear or the bound runs out; the EXPECT then reports the result.
        return dark > 20;
      },
      kTipBound);
  EXPECT_GT(dark, 20) << "no text in the pop-up";
  // The press goes to the form's drawing area at the same client point.
  gdk_test_simulate_button(gtk_widget_get_window(host_->drawing_area()), client.x, client.y, 1, GdkModifierType(0),
                           GDK_BUTTON_PRESS);
  EXPECT_TRUE(loop_->RunUntil([&] { return !tip->IsShown(); }, kTipBound)) << "the press left the tooltip up";
  // The matching release, with button 1 in its state as during a hold, finishes the click.
  gdk_test_simulate_button(gtk_widget_get_window(host_->drawing_area()), client.x, client.y, 1, GDK_BUTTON1_MASK,
                           GDK_BUTTON_RELEASE);
}

}  // namespace
}  // namespace ui
