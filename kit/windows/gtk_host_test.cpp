// Kit windows hosted by real GTK toplevels (run under Xvfb, no window manager: positions are exact).

#include "kit/windows/gtk_host.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "kit/nbase/message_loop.h"
#include "kit/render/image_compare.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/button.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

class GtkForm : public WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"GtkForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"form.xml"; }
};

kit::Image FromPixbuf(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf);
  int h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  kit::Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      image.SetPixel(x, y, Color{0xff000000u | (p[0] << 16) | (p[1] << 8) | p[2]});
    }
  }
  return image;
}

class GtkHostTest : public KitUiTest {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    // GDK here is built without XTest: its simulated presses are core X events, which it reads only in core mode.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    gdk_set_allowed_backends("x11");
    display_ok_ = gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    KitUiTest::SetUp();
    GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    skin_files_[L"cef/form.xml"] = R"(<Window size="200,100" caption="0,0,0,24"><VBox bkcolor="#fff4f8fc">
        <Control height="24" bkcolor="#ff3d86f8"/>
        <HBox padding="10,10,10,10" childmargin="10">
          <Button name="ok" width="60" height="30" bkcolor="#ff2a9d4b" text="确定" normaltextcolor="#ffffffff"/>
          <RichEdit name="edit" height="30" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        </HBox>
      </VBox></Window>)";
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
    form_ = new GtkForm();  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"gtk", WS_POPUP, 0, true, {100, 80, 328, 208}), nullptr);
    host_ = dynamic_cast<kit::GtkHost*>(form_->GetHost());
    ASSERT_NE(host_, nullptr);
    g_signal_connect_after(host_->drawing_area(), "draw", G_CALLBACK(CountDraw), &draws_);
    form_->ShowWindow(true, true);
    ASSERT_TRUE(loop_->RunUntil([&] { return draws_ > 0; }, kBound)) << "the window never painted";
  }
  void TearDown() override {
    loop_.reset();
    kit::SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }
  static gboolean CountDraw(GtkWidget*, cairo_t*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
  }
  CPoint CentreOf(const std::wstring& name) {
    UiRect r = form_->FindControl(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A real button press and release through the X server at a client point.
  void ClickThroughX(CPoint at) {
    GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
    gdk_test_simulate_button(target, at.x, at.y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(target, at.x, at.y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
  }

  static inline bool display_ok_ = false;
  std::unique_ptr<nbase::MessageLoop> loop_;
  GtkForm* form_ = nullptr;
  kit::GtkHost* host_ = nullptr;
  int draws_ = 0;
};

TEST_F(GtkHostTest, OuterGeometryIsTheKits) {
  GdkWindow* gdk_window = gtk_widget_get_window(host_->toplevel());
  UiRect seen;
  auto read = [&] {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    seen = {x, y, x + gdk_window_get_width(gdk_window), y + gdk_window_get_height(gdk_window)};
    return seen == form_->GetWindowRect();
  };
  EXPECT_TRUE(loop_->RunUntil(read, kBound)) << "X has " << ::testing::PrintToString(seen);
  form_->SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE);
  EXPECT_EQ(form_->GetWindowRect(), (UiRect{300, 200, 528, 328}));
  EXPECT_TRUE(loop_->RunUntil(read, kBound)) << "X has " << ::testing::PrintToString(seen);
}

TEST_F(GtkHostTest, TheDrawnWindowIsItsOffscreenImage) {
  // The content is opaque, so what X shows there is exactly what was painted, whatever the screen's visual.
  UiRect content = form_->GetContentRect();
  kit::Image expected = form_->PaintToImage(false);
  kit::Image seen;
  kit::ImageDifference difference;
  bool same = loop_->RunUntil(
      [&] {
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(host_->drawing_area()), content.left,
                                                       content.top, content.Width(), content.Height());
        if (!pixbuf) return false;
        seen = FromPixbuf(pixbuf);
        g_object_unref(pixbuf);
        difference = kit::CompareImages(seen, expected);
        return difference.Within({});
      },
      kBound);
  EXPECT_TRUE(same) << difference.differing_pixels << " of " << difference.total_pixels
                    << " pixels differ, by up to " << difference.max_channel_delta;
}

TEST_F(GtkHostTest, PressAndReleaseThroughXClickTheButton) {
  int clicks = 0;
  form_->FindControl(L"ok")->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  ClickThroughX(CentreOf(L"ok"));
  EXPECT_TRUE(loop_->RunUntil([&] { return clicks == 1; }, kBound));
  loop_->RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(clicks, 1);
}

TEST_F(GtkHostTest, CommittedInputMethodTextLandsInTheFocusedEdit) {
  ClickThroughX(CentreOf(L"edit"));
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetFocusedControl() == edit; }, kBound));
  g_signal_emit_by_name(host_->im_context(), "commit", "澄川软件");
  EXPECT_EQ(edit->GetText(), L"澄川软件");
}

TEST_F(GtkHostTest, KeysThroughXTypeIntoTheFocusedEditAndReturnIsAKey) {
  ClickThroughX(CentreOf(L"edit"));
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetFocusedControl() == edit; }, kBound));
  int returns = 0;
  edit->Attach(kEventReturn, [&](const EventArgs&) { ++returns; return true; });
  GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
  CPoint at = CentreOf(L"edit");
  for (guint key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_Return}) {
    gdk_test_simulate_key(target, at.x, at.y, key, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(target, at.x, at.y, key, GdkModifierType(0), GDK_KEY_RELEASE);
  }
  EXPECT_TRUE(loop_->RunUntil([&] { return returns == 1; }, kBound));
  EXPECT_EQ(edit->GetText(), L"ab") << "printable keys arrive as input-method commits";
}

TEST_F(GtkHostTest, WindowManagerCloseIsTheKitsClose) {
  HWND hwnd = form_->GetHWND();
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(host_->toplevel())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_TRUE(loop_->RunUntil([&] { return WindowImplBase::FromHandle(hwnd) == nullptr; }, kBound));
}

class ViewSlot : public NativeChildControl {
 public:
  kit::NativeWidget CreateNativeWidget() override {
    GtkWidget* entry = gtk_entry_new();
    view = entry;
    return entry;
  }
  GtkWidget* view = nullptr;
};

class ViewForm : public WindowImplBase {
 public:
  ViewSlot* slot = nullptr;

 protected:
  std::wstring GetWindowClassName() const override { return L"ViewForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"view.xml"; }
  Control* CreateControl(const std::wstring& tag) override {
    if (tag != L"View") return nullptr;
    slot = new ViewSlot();
    return slot;
  }
};

TEST_F(GtkHostTest, NativeChildSitsAtItsControlAndFollowsIt) {
  skin_files_[L"cef/view.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox bkcolor="#ffffffff">
      <Control height="40"/><Box name="page"><View name="view" margin="10,0,10,10"/></Box></VBox></Window>)";
  auto owned = std::make_unique<ViewForm>();
  ASSERT_NE(owned->Create(nullptr, L"view", WS_POPUP, 0, true, {500, 100, 800, 300}), nullptr);
  ViewForm* form = owned.release();
  form->ShowWindow(true);
  ASSERT_NE(form->slot, nullptr);
  GtkWidget* view = form->slot->view;
  GtkAllocation seen{};
  auto placed = [&] {
    gtk_widget_get_allocation(view, &seen);
    return gtk_widget_get_mapped(view) && seen.x == 10 && seen.y == 40 && seen.width == 280 && seen.height == 150;
  };
  EXPECT_TRUE(loop_->RunUntil(placed, kBound))
      << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;

  EnableWindow(form->GetHWND(), false);
  EXPECT_FALSE(gtk_widget_is_sensitive(view)) << "a disabled window's page takes no input";
  EnableWindow(form->GetHWND(), true);
  EXPECT_TRUE(gtk_widget_is_sensitive(view));

  form->FindControl(L"page")->SetVisible(false);
  form->ArrangeNow();
  EXPECT_TRUE(loop_->RunUntil([&] { return !gtk_widget_get_mapped(view); }, kBound)) << "hidden with its page";
  form->Close();
}

TEST_F(GtkHostTest, ScreenComesFromTheDisplay) {
  // Xvfb's one screen with no panels: the work area is the whole screen.
  GdkRectangle geometry;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &geometry);
  setenv("KIT_SCALE_PERCENT", "175", 1);
  kit::ConfigureScreenFromDisplay();
  unsetenv("KIT_SCALE_PERCENT");
  EXPECT_EQ(GetMonitorWorkArea(CPoint{5, 5}), (UiRect{0, 0, geometry.width, geometry.height}));
  EXPECT_EQ(DpiManager::GetScale(), 175);
  SetMonitorWorkAreas({});
}

}  // namespace
}  // namespace ui
