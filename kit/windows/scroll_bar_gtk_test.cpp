// A list's scrollbar in a real GTK window under Xvfb, dragged with the X pointer itself.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/nbase/message_loop.h"
#include "kit/ui/list_box.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/gtk_test_support.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

class ScrollBarGtkTest : public GtkKitTest {
 protected:
  void SetUp() override {
    GtkKitTest::SetUp();
    if (HasFatalFailure()) return;
    // 20 rows of 20 in a list 200 high: range 200, a 100-pixel thumb with 100 pixels of travel.
    std::string xml = R"(<Window size="220,200" shadowattached="false"><ListBox name="list" bkcolor="#ffffffff">)";
    for (int i = 0; i < 20; ++i) {
      xml += "<ListContainerElement name=\"r" + std::to_string(i) + "\" height=\"20\" bkcolor=\"" +
             (i % 2 ? "#ffeef3fa" : "#ffffffff") + "\"/>";
    }
    skin_files_[L"cef/list.xml"] = xml + "</ListBox></Window>";
    form_ = new TestSkinForm(L"GtkListForm", L"list.xml");  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"list", WS_POPUP, 0, true, {100, 80, 320, 280}), nullptr);
    host_ = dynamic_cast<kit::GtkHost*>(form_->GetHost());
    ASSERT_NE(host_, nullptr);
    form_->ShowWindow(true, true);
    // No window manager: once X has the window where the kit put it, pointer positions map to client points.
    ASSERT_TRUE(loop_->RunUntil(
        [&] {
          GdkWindow* area = gtk_widget_get_window(host_->drawing_area());
          if (!area || !gdk_window_is_viewable(area)) return false;
          int x = 0, y = 0;
          gdk_window_get_origin(area, &x, &y);
          return x == 100 && y == 80;
        },
        kBound));
  }
  // Moves the real X pointer to a client point and waits until the window has seen it there.
  bool PointerTo(CPoint client) {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    UiRect outer = form_->GetWindowRect();
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), outer.left + client.x, outer.top + client.y);
    gdk_display_flush(display);
    return loop_->RunUntil([&] { return form_->GetLastMousePos() == client; }, kBound);
  }
  void Button(CPoint client, GdkEventType type) {
    GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
    gdk_test_simulate_button(target, client.x, client.y, 1, type == GDK_BUTTON_PRESS ? GdkModifierType(0) : GDK_BUTTON1_MASK,
                             type);
  }

  TestSkinForm* form_ = nullptr;
  kit::GtkHost* host_ = nullptr;
};

TEST_F(ScrollBarGtkTest, DraggingTheThumbWithThePointerScrollsTheList) {
  auto* list = dynamic_cast<ListBox*>(form_->FindControl(L"list"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsScrollBarShown());
  ASSERT_EQ(list->GetScrollRangeY(), 200);
  UiRect thumb = list->GetScrollBar()->GetThumbRect();
  CPoint grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ASSERT_TRUE(PointerTo(grab)) << "the window never saw the pointer";
  Button(grab, GDK_BUTTON_PRESS);
  ASSERT_TRUE(loop_->RunUntil([&] { return list->GetScrollBar()->IsDragging(); }, kBound)) << "the press never came";
  // Half the thumb's travel: half the range.
  CPoint to{grab.x, grab.y + 50};
  ASSERT_TRUE(PointerTo(to));
  EXPECT_TRUE(loop_->RunUntil([&] { return list->GetScrollPosY() == 100; }, kBound))
      << "scrolled to " << list->GetScrollPosY();
  Button(to, GDK_BUTTON_RELEASE);
  EXPECT_TRUE(loop_->RunUntil([&] { return !list->GetScrollBar()->IsDragging(); }, kBound));
  // The rows moved with it: the row shown at the top is row 5.
  EXPECT_EQ(form_->FindControlAt({10, 10}), form_->FindControl(L"r5"));
  // Past the end of the travel, the list stops at its end.
  thumb = list->GetScrollBar()->GetThumbRect();
  grab = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ASSERT_TRUE(PointerTo(grab));
  Button(grab, GDK_BUTTON_PRESS);
  ASSERT_TRUE(loop_->RunUntil([&] { return list->GetScrollBar()->IsDragging(); }, kBound));
  ASSERT_TRUE(PointerTo({grab.x, 195}));
  EXPECT_TRUE(loop_->RunUntil([&] { return list->GetScrollPosY() == 200; }, kBound))
      << "scrolled to " << list->GetScrollPosY();
  Button({grab.x, 195}, GDK_BUTTON_RELEASE);
}

}  // namespace
}  // namespace ui
