// Kit windows hosted by real GTK toplevels (run under Xvfb, no window manager: positions are exact).

#include "kit/windows/gtk_host.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/image_compare.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/box.h"
#include "kit/ui/button.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/gtk_test_support.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
// The longest any RunUntil here waits for X or GTK to catch up; a condition still false by then
// fails its step instead of hanging the test.
constexpr auto kBound = 10s;

// What the X server shows at a screen pixel, whichever window it belongs to.
Color ScreenPixel(int x, int y) { return kit::test::ScreenImage({x, y, x + 1, y + 1}).ColorAt(0, 0); }

// An override-redirect window of one flat colour, for seeing what shows through another window.
class Backdrop {
 public:
  // A GTK_WINDOW_POPUP toplevel is override-redirect, so with no window manager it lands exactly
  // at `rect` and stays undecorated.
  Backdrop(const UiRect& rect, Color colour) : colour_(colour), window_(gtk_window_new(GTK_WINDOW_POPUP)) {
    // App-paintable stops GTK drawing its own theme background, so the "draw" handler below is the
    // only thing that paints the window.
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(Paint), this);
    gtk_window_move(GTK_WINDOW(window_), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(window_), rect.Width(), rect.Height());
    gtk_widget_show(window_);
    // Lowered beneath every other window, so the window under test stacks above it and its pixels
    // show only where the tested window leaves holes or lets them show through.
    gdk_window_lower(gtk_widget_get_window(window_));
  }
  // Destroying the widget also unmaps it, so the colour leaves the screen with the object.
  ~Backdrop() { gtk_widget_destroy(window_); }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;
  // Also serves as an existing GdkWindow that can own an X selection, as ClaimedCompositor needs.
  GdkWindow* gdk_window() const { return gtk_widget_get_window(window_); }

 private:
  // Returning TRUE stops further "draw" handlers, so the flat colour is the window's final
  // content.
  static gboolean Paint(GtkWidget*, cairo_t* cr, gpointer self) {
    Color c = static_cast<Backdrop*>(self)->colour_;
    cairo_set_source_rgb(cr, c.R() / 255.0, c.G() / 255.0, c.B() / 255.0);
    cairo_paint(cr);
    return TRUE;
  }
  Color colour_;
  GtkWidget* window_;
};

// While one exists the screen counts as composited: a compositing manager is whoever owns this selection.
class ClaimedCompositor {
 public:
  // Taking ownership of the compositing-manager selection is enough for gdk_screen_is_composited
  // to turn true; no actual compositing takes place.
  explicit ClaimedCompositor(GdkWindow* owner) {
    gdk_selection_owner_set_for_display(gdk_display_get_default(), owner, Selection(), GDK_CURRENT_TIME, FALSE);
  }
  // Setting the owner to null gives the selection up, so the screen counts as uncomposited again
  // once GDK sees the change.
  ~ClaimedCompositor() {
    gdk_selection_owner_set_for_display(gdk_display_get_default(), nullptr, Selection(), GDK_CURRENT_TIME, FALSE);
  }
  ClaimedCompositor(const ClaimedCompositor&) = delete;
  ClaimedCompositor& operator=(const ClaimedCompositor&) = delete;

 private:
  // The test display's one screen is screen 0.
  static GdkAtom Selection() { return gdk_atom_intern_static_string("_NET_WM_CM_S0"); }
};

// Each test starts with a shown, already-painted form of 228 x 128 at (100, 80). It holds a title
// strip, a button named "ok" and an edit named "edit".
class GtkHostTest : public GtkKitTest {
 protected:
  void SetUp() override {
    // The base fixture can fail fatally, for example when it has no display; nothing below may run
    // then.
    GtkKitTest::SetUp();
    if (HasFatalFailure()) return;
    // Registers the skin under the folder and file that TestSkinForm loads, so Create finds it
    // without touching the disk.
    skin_files_[L"cef/form.xml"] = R"(<Window size="200,100" caption="0,0,0,24"><VBox bkcolor="#fff4f8fc">
        <Control height="24" bkcolor="#ff3d86f8"/>
        <HBox padding="10,10,10,10" childmargin="10">
          <Button name="ok" width="60" height="30" bkcolor="#ff2a9d4b" text="确定" normaltextcolor="#ffffffff"/>
          <RichEdit name="edit" height="30" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        </HBox>
      </VBox></Window>)";
    form_ = new TestSkinForm(L"GtkForm", L"form.xml");  // the kit owns it once created
    // A null result means the kit made no window, and every test would then dereference form_.
    ASSERT_NE(form_->Create(nullptr, L"gtk", WS_POPUP, 0, true, {100, 80, 328, 208}), nullptr);
    // The kit hands out its host behind the generic interface; the tests need the GTK type to
    // reach the toplevel, drawing area and input-method context.
    host_ = dynamic_cast<kit::GtkHost*>(form_->GetHost());
    ASSERT_NE(host_, nullptr);
    // Connected after the host's own handler, so a count means a paint really ran; until then
    // screen comparisons would see nothing.
    g_signal_connect_after(host_->drawing_area(), "draw", G_CALLBACK(CountDraw), &draws_);
    form_->ShowWindow(true, true);
    ASSERT_TRUE(loop_->RunUntil([&] { return draws_ > 0; }, kBound)) << "the window never painted";
  }
  // Returns FALSE so later "draw" handlers still run.
  static gboolean CountDraw(GtkWidget*, cairo_t*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
  }
  // Point in the window's client coordinates, midway between the control's edges; with integer
  // division, for example, left 10 and right 71 give 40.
  CPoint CentreOf(const std::wstring& name) {
    UiRect r = form_->FindControl(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A real button press and release through the X server at a client point.
  void ClickThroughX(CPoint at) {
    GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
    // The press is sent with no modifiers, but the release carries BUTTON1_MASK because button 1
    // is still held when it is released, as in a real click.
    gdk_test_simulate_button(target, at.x, at.y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(target, at.x, at.y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
  }

  TestSkinForm* form_ = nullptr;
  kit::GtkHost* host_ = nullptr;
  int draws_ = 0;
};

// Size and position GTK reports for the toplevel must equal the kit's window rect, both at
// creation and after a move.
TEST_F(GtkHostTest, OuterGeometryIsTheKits) {
  GdkWindow* gdk_window = gtk_widget_get_window(host_->toplevel());
  UiRect seen;
  // Reads the toplevel's origin and size from X and also keeps them in `seen`, so a failure
  // message shows what X had.
  auto read = [&] {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    seen = {x, y, x + gdk_window_get_width(gdk_window), y + gdk_window_get_height(gdk_window)};
    return seen == form_->GetWindowRect();
  };
  EXPECT_TRUE(loop_->RunUntil(read, kBound)) << "X has " << ::testing::PrintToString(seen);
  form_->SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE);
  // SWP_NOSIZE keeps the 228 x 128 size, so moving to (300, 200) gives {300, 200, 528, 328} at
  // once on the kit's side, before X catches up.
  EXPECT_EQ(form_->GetWindowRect(), (UiRect{300, 200, 528, 328}));
  EXPECT_TRUE(loop_->RunUntil(read, kBound)) << "X has " << ::testing::PrintToString(seen);
}

// The desktop (taskbar, window list) names a window by the kit's window text, also after it changed, and shows the
// program's icon for it.
TEST_F(GtkHostTest, TheWindowTextIsTheTitleOnTheScreenAndTheProgramIconItsIcon) {
  std::string title;
  // Polls the X window's title until it equals `wanted`, keeping the last value read for the
  // failure message.
  auto title_is = [&](const std::string& wanted) {
    return loop_->RunUntil([&] { return (title = kit::test::XFactsOf(form_).title) == wanted; }, kBound);
  };
  EXPECT_TRUE(title_is("gtk")) << "X has " << title;
  ASSERT_TRUE(kit::SetWindowText(form_->GetHWND(), L"澄川软件管家"));
  EXPECT_TRUE(title_is("澄川软件管家")) << "X has " << title;

  EXPECT_EQ(kit::test::XFactsOf(form_).icon_width, 0) << "no program icon yet";
  kit::Image icon(32, 32);
  icon.Fill(Color(0xff3d86f8));
  // The program icon is program-wide state, so it must reach windows that already exist as well as
  // ones made later.
  WindowImplBase::SetProgramIcon(icon.Clone());
  EXPECT_TRUE(loop_->RunUntil([&] { return kit::test::XFactsOf(form_).icon_width == 32; }, kBound))
      << "an open window takes the icon";
  // `later` is owned by the kit once created and is given back to it by Close below.
  auto* later = new TestSkinForm(L"GtkForm", L"form.xml");
  ASSERT_NE(later->Create(nullptr, L"later", WS_POPUP, 0, true, {400, 80, 628, 208}), nullptr);
  later->ShowWindow(true, true);
  EXPECT_TRUE(loop_->RunUntil([&] { return kit::test::XFactsOf(later).icon_width == 32; }, kBound))
      << "a window made later carries it too";
  // Clears the icon again so later tests start with no program icon.
  WindowImplBase::SetProgramIcon({});
  later->Close();
}

// What X shows over the content rect must match the kit's own offscreen paint, pixel for pixel
// within the default tolerance.
TEST_F(GtkHostTest, TheDrawnWindowIsItsOffscreenImage) {
  // The content is opaque, so what X shows there is exactly what was painted, whatever the screen's visual.
  UiRect content = form_->GetContentRect();
  kit::Image expected = form_->PaintToImage(false);
  kit::Image seen;
  kit::ImageDifference difference;
  bool same = loop_->RunUntil(
      [&] {
        // The content rect is in window coordinates, so it is offset by the window's screen origin
        // before reading the screen.
        seen = kit::test::ScreenImage(content.Offset(form_->GetWindowRect().left, form_->GetWindowRect().top));
        difference = kit::CompareImages(seen, expected);
        return difference.Within({});
      },
      kBound);
  EXPECT_TRUE(same) << difference.differing_pixels << " of " << difference.total_pixels
                    << " pixels differ, by up to " << difference.max_channel_delta;
}

// A change inside one control repaints that control's place only; a change of layout repaints the whole window.
// Either way X then shows what the window paints.
TEST_F(GtkHostTest, AChangeInsideOneControlRepaintsOnlyItsPlace) {
  std::vector<UiRect> clips;
  // The unary + turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // needs.
  const auto record_clip = +[](GtkWidget*, cairo_t* cr, gpointer seen) {
    GdkRectangle clip;
    // Records only the clip's bounding box; a draw with no clip rectangle is not recorded.
    if (gdk_cairo_get_clip_rectangle(cr, &clip)) {
      static_cast<std::vector<UiRect>*>(seen)->push_back({clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
    }
    return FALSE;
  };
  // Connected before the host's handler and never removed, so it sees the clip of every paint for
  // the rest of the test.
  g_signal_connect(host_->drawing_area(), "draw", G_CALLBACK(record_clip), &clips);
  const UiRect content = form_->GetContentRect();
  const auto expect_x_shows_the_paint = [&](const char* step) {
    kit::ImageDifference difference;
    const bool same = loop_->RunUntil(
        [&] {
          const kit::Image seen =
              kit::test::ScreenImage(content.Offset(form_->GetWindowRect().left, form_->GetWindowRect().top));
          // Paints again on each poll, so the comparison is against the window as it is after the
          // change, not before.
          difference = kit::CompareImages(seen, form_->PaintToImage(false));
          return difference.Within({});
        },
        kBound);
    EXPECT_TRUE(same) << step << ": " << difference.differing_pixels << " of " << difference.total_pixels
                      << " pixels differ";
  };

  Control* ok = form_->FindControl(L"ok");
  const UiRect button = ok->GetPos();
  clips.clear();
  ok->SetBkColor(L"#ffd03b3b");
  ASSERT_TRUE(loop_->RunUntil([&] { return !clips.empty(); }, kBound)) << "the change was never painted";
  // A clip that is wholly inside the button equals its intersection with the button; any clip
  // reaching outside would be cut by it.
  for (const UiRect& clip : clips) {
    EXPECT_EQ(clip.Intersect(button), clip) << "a paint reached beyond the button";
  }
  expect_x_shows_the_paint("the button's colour");

  clips.clear();
  // Hiding the edit changes the row's layout, which has to repaint everything rather than one
  // control's place.
  form_->FindControl(L"edit")->SetVisible(false);
  ASSERT_TRUE(loop_->RunUntil([&] { return !clips.empty(); }, kBound)) << "the change was never painted";
  // Only the latest clip is checked: earlier ones may be partial paints queued before the layout
  // pass.
  EXPECT_EQ(clips.back().Intersect(content), content) << "a new layout repaints all of the window";
  expect_x_shows_the_paint("the edit hidden");
}

// Draws the drawing area directly into a memory surface of the outer size, band included, and
// compares that with the kit's offscreen image of the same size.
TEST_F(GtkHostTest, TheDrawSignalPaintsTheOffscreenImageBandIncluded) {
  UiSize outer = form_->GetOuterSize();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outer.cx, outer.cy);
  cairo_t* cr = cairo_create(surface);
  // gtk_widget_draw runs the "draw" handlers synchronously, so no main loop is needed before
  // reading the surface.
  gtk_widget_draw(host_->drawing_area(), cr);
  cairo_destroy(cr);
  // Flushing makes sure all pending cairo drawing is in the surface memory before it is read.
  cairo_surface_flush(surface);
  kit::Image drawn(outer.cx, outer.cy);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copies each row's outer.cx 32-bit pixels and steps by cairo's stride, which may be wider than
  // the row, into the kit image row by row.
  for (int y = 0; y < outer.cy; ++y) {
    std::memcpy(drawn.Row(y), data + static_cast<std::size_t>(y) * stride, sizeof(std::uint32_t) * outer.cx);
  }
  cairo_surface_destroy(surface);
  kit::ImageDifference difference = kit::CompareImages(drawn, form_->PaintToImage(true));
  EXPECT_TRUE(difference.Within({})) << difference.differing_pixels << " of " << difference.total_pixels
                                     << " pixels differ, by up to " << difference.max_channel_delta;
}

// Without a compositor the shadow band and the corners outside the rounding must be cut out of the
// window's shape, so the backdrop shows through them. With one, they are painted translucent
// instead.
TEST_F(GtkHostTest, WithoutACompositorOnlyTheRoundedContentCoversTheScreen) {
  ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default())) << "Xvfb runs no compositing manager";
  skin_files_[L"cef/round.xml"] = R"(<Window size="160,100" roundcorner="20,20"><VBox bkcolor="#ff2a9d4b"/></Window>)";
  // 160 + 2 * 14 = 188 wide and 100 + 2 * 14 = 128 high, so the content spans outer pixels 14 to
  // 173 across and 14 to 113 down.
  const UiRect outer{600, 400, 788, 528};  // the default band of 14 around 160 x 100
  const Color beneath{0xffff00ffu};
  const Color content{0xff2a9d4bu};
  Backdrop backdrop(outer, beneath);
  // Owned by the kit once created and given back to it by Close at the end.
  auto* form = new TestSkinForm(L"SkinForm", L"round.xml");
  ASSERT_NE(form->Create(nullptr, L"round", WS_POPUP, 0, true, outer), nullptr);
  form->ShowWindow(true, false);
  struct Probe {
    int x, y;  // outer-window pixels
    bool covered;
    const char* what;
  };
  // Coordinates follow from the band of 14: (14, 14) and (173, 113) are the content's outermost
  // corner pixels, cut by a radius of 20, while (20, 20) already lies inside the rounding.
  const Probe probes[] = {
      {3, 64, false, "the shadow band at the left"},
      {94, 124, false, "the shadow band at the bottom"},
      {14, 14, false, "the content's top-left corner, outside its rounding"},
      {173, 113, false, "the content's bottom-right corner, outside its rounding"},
      {20, 20, true, "just inside the rounding"},
      {14, 64, true, "the content's left edge"},
      {94, 64, true, "the middle of the content"},
  };
  std::string last;
  // With `expect_cut`, uncovered probes must show the backdrop's exact colour. Without it they
  // must show anything else, since translucent paint blended or not only has to hide the plain
  // backdrop. Covered probes must always show the content colour exactly.
  auto screen_shows = [&](bool expect_cut) {
    for (const Probe& p : probes) {
      Color seen = ScreenPixel(outer.left + p.x, outer.top + p.y);
      bool shows_content = seen.argb == content.argb;
      bool shows_beneath = seen.argb == beneath.argb;
      // Only the first failing probe is kept in `last`; each poll starts again from the first
      // probe.
      bool ok = p.covered ? shows_content : (expect_cut ? shows_beneath : !shows_beneath);
      if (!ok) {
        last = std::string(p.what) + " shows " + ::testing::PrintToString(seen);
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(loop_->RunUntil([&] { return screen_shows(true); }, kBound)) << last;

  {
    // A compositor arrives: the band is the window's again, painted translucent for the compositor to blend.
    ClaimedCompositor compositor(backdrop.gdk_window());
    // Waits until GDK has seen the new selection owner; until then the host cannot have reacted to
    // the compositor.
    ASSERT_TRUE(loop_->RunUntil([] { return gdk_screen_is_composited(gdk_screen_get_default()); }, kBound));
    EXPECT_TRUE(loop_->RunUntil([&] { return screen_shows(false); }, kBound)) << last;
  }
  // The compositor object has just been destroyed, so GDK must see the selection released before
  // the cut shape is checked again.
  ASSERT_TRUE(loop_->RunUntil([] { return !gdk_screen_is_composited(gdk_screen_get_default()); }, kBound));
  EXPECT_TRUE(loop_->RunUntil([&] { return screen_shows(true); }, kBound)) << "compositor gone: " << last;

  // Without its band the window is the content alone, still with its corners cut.
  form->SetShadowAttached(false);
  // Without the band the window is the content alone, so moving it 14 further in keeps the content
  // at the same screen pixels as before and the same probe points still apply.
  form->SetWindowPos(nullptr, outer.left + 14, outer.top + 14, 0, 0, SWP_NOSIZE);
  const Probe detached[] = {{14, 14, false, "the corner without a band"}, {94, 64, true, "the content"}};
  EXPECT_TRUE(loop_->RunUntil(
      [&] {
        for (const Probe& p : detached) {
          Color seen = ScreenPixel(outer.left + p.x, outer.top + p.y);
          if ((seen.argb == content.argb) != p.covered) return false;
        }
        return true;
      },
      kBound));
  form->Close();
}

TEST_F(GtkHostTest, PressAndReleaseThroughXClickTheButton) {
  int clicks = 0;
  form_->FindControl(L"ok")->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  ClickThroughX(CentreOf(L"ok"));
  EXPECT_TRUE(loop_->RunUntil([&] { return clicks == 1; }, kBound));
  // Runs the loop for a short extra while with a condition that is never true, so a second,
  // duplicate click would have time to arrive.
  loop_->RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(clicks, 1);
}

TEST_F(GtkHostTest, CommittedInputMethodTextLandsInTheFocusedEdit) {
  ClickThroughX(CentreOf(L"edit"));
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetFocusedControl() == edit; }, kBound));
  // The commit is emitted straight on the host's input-method context, which delivers it
  // synchronously, so the text is checked without running the loop.
  g_signal_emit_by_name(host_->im_context(), "commit", "澄川软件");
  EXPECT_EQ(edit->GetText(), L"澄川软件");
}

TEST_F(GtkHostTest, KeysThroughXTypeIntoTheFocusedEditAndReturnIsAKey) {
  ClickThroughX(CentreOf(L"edit"));
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetFocusedControl() == edit; }, kBound));
  int returns = 0;
  // Return is reported as kEventReturn. The expected text "ab" shows it inserts nothing into the
  // edit.
  edit->Attach(kEventReturn, [&](const EventArgs&) { ++returns; return true; });
  GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
  CPoint at = CentreOf(L"edit");
  // Each key is pressed and released through X at the edit's centre, which is inside the drawing
  // area.
  for (guint key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_Return}) {
    gdk_test_simulate_key(target, at.x, at.y, key, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(target, at.x, at.y, key, GdkModifierType(0), GDK_KEY_RELEASE);
  }
  EXPECT_TRUE(loop_->RunUntil([&] { return returns == 1; }, kBound));
  // Typed letters reach the edit through the input method's commit path, not as raw key
  // characters.
  EXPECT_EQ(edit->GetText(), L"ab") << "printable keys arrive as input-method commits";
}

TEST_F(GtkHostTest, WindowManagerCloseIsTheKitsClose) {
  HWND hwnd = form_->GetHWND();
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free unrefs the event's window, so the window is referenced once for the event to
  // own.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(host_->toplevel())));
  // Dispatches the delete event the way GTK would on a window manager's close request.
  gtk_main_do_event(event);
  gdk_event_free(event);
  // FromHandle returns null once the kit has destroyed the window, which shows the close went
  // through the kit's own close path.
  EXPECT_TRUE(loop_->RunUntil([&] { return WindowImplBase::FromHandle(hwnd) == nullptr; }, kBound));
}

// A control that puts a real GTK widget, an entry, into the window; `view` keeps it so the test
// can read its allocation, mapping and sensitivity.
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
  // Only the custom "View" tag is built here; returning null leaves every other tag to the kit.
  Control* CreateControl(const std::wstring& tag) override {
    if (tag != L"View") return nullptr;
    slot = new ViewSlot();
    return slot;
  }
};

// The skin is 300 x 200 with no band, so the client area is the window. The view sits under the
// 40-high strip with margins 10, 0, 10, 10: x 10, y 40, width 300 - 20 = 280, height 200 - 40 - 10
// = 150.
TEST_F(GtkHostTest, NativeChildSitsAtItsControlAndFollowsIt) {
  skin_files_[L"cef/view.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox bkcolor="#ffffffff">
      <Control height="40"/><Box name="page"><View name="view" margin="10,0,10,10"/></Box></VBox></Window>)";
  auto owned = std::make_unique<ViewForm>();
  ASSERT_NE(owned->Create(nullptr, L"view", WS_POPUP, 0, true, {500, 100, 800, 300}), nullptr);
  // Ownership passes to the kit only after Create succeeded; before that, the unique_ptr frees the
  // form on failure.
  ViewForm* form = owned.release();
  form->ShowWindow(true);
  ASSERT_NE(form->slot, nullptr);
  GtkWidget* view = form->slot->view;
  GtkAllocation seen{};
  auto placed = [&] {
    gtk_widget_get_allocation(view, &seen);
    // Mapped is required as well as the geometry, since an unmapped widget can already have an
    // allocation.
    return gtk_widget_get_mapped(view) && seen.x == 10 && seen.y == 40 && seen.width == 280 && seen.height == 150;
  };
  EXPECT_TRUE(loop_->RunUntil(placed, kBound))
      << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height;

  // Disabling the kit window must make the embedded native widget insensitive too, and enabling it
  // must restore it.
  EnableWindow(form->GetHWND(), false);
  EXPECT_FALSE(gtk_widget_is_sensitive(view)) << "a disabled window's page takes no input";
  EnableWindow(form->GetHWND(), true);
  EXPECT_TRUE(gtk_widget_is_sensitive(view));

  form->FindControl(L"page")->SetVisible(false);
  // Arranges at once instead of waiting for a deferred layout, so the hiding reaches the native
  // widget promptly.
  form->ArrangeNow();
  EXPECT_TRUE(loop_->RunUntil([&] { return !gtk_widget_get_mapped(view); }, kBound)) << "hidden with its page";
  form->Close();
}

// Closes itself when the keyboard focus leaves it, the way a drop-down panel of the main window does.
class PanelForm : public WindowImplBase {
 public:
  // Closes first and then still passes WM_KILLFOCUS to the base class, so the kit handles the
  // message as usual.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KILLFOCUS) Close();
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"PanelForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"panel.xml"; }
};

TEST_F(GtkHostTest, APanelClosesWhenAnotherWindowTakesTheKeyboard) {
  skin_files_[L"cef/panel.xml"] = R"(<Window size="180,120"><VBox bkcolor="#ffffffff"/></Window>)";
  auto* panel = new PanelForm();
  // Owned by the main form's window, a topmost tool window like a drop-down panel; the kit owns
  // the panel object once created.
  ASSERT_NE(panel->Create(form_->GetHWND(), L"panel", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true,
                          {700, 100, 908, 248}),
            nullptr);
  // Kept as a handle because the panel object is freed when it closes and must not be touched
  // afterwards.
  const HWND handle = panel->GetHWND();
  GtkWidget* area = dynamic_cast<kit::GtkHost*>(panel->GetHost())->drawing_area();
  panel->ShowWindow(true, true);
  // Both checks are needed: has_focus requires the toplevel to hold the keyboard, while is_focus
  // alone only requires the area to be its window's focus widget.
  ASSERT_TRUE(loop_->RunUntil([&] { return gtk_widget_has_focus(area) && gtk_widget_is_focus(area); }, kBound))
      << "the panel never took the keyboard";

  // A window outside the kit takes the focus through the X server; only GTK can tell the panel.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The entry gives the outside window something that takes keyboard focus.
  gtk_container_add(GTK_CONTAINER(other), gtk_entry_new());
  gtk_window_move(GTK_WINDOW(other), 1000, 100);
  gtk_widget_show_all(other);
  // Presenting the window moves X input focus to it, which GTK then reports to the panel as a
  // focus loss.
  gtk_window_present(GTK_WINDOW(other));
  EXPECT_TRUE(loop_->RunUntil([&] { return WindowImplBase::FromHandle(handle) == nullptr; }, kBound))
      << "the panel stayed open after losing the focus";
  // Destroyed only after the wait, so the focus stays away from the panel while it is checked.
  gtk_widget_destroy(other);
}

TEST_F(GtkHostTest, ScreenComesFromTheDisplay) {
  // Xvfb's one screen with no panels: the work area is the whole screen.
  GdkRectangle geometry;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &geometry);
  // The variable is set only around this call and removed straight after, so no other test sees
  // the overridden scale.
  setenv("KIT_SCALE_PERCENT", "175", 1);
  kit::ConfigureScreenFromDisplay();
  unsetenv("KIT_SCALE_PERCENT");
  // Xvfb has one monitor and no panels, so its work area is the monitor's whole geometry from the
  // origin.
  EXPECT_EQ(GetMonitorWorkArea(CPoint{5, 5}), (UiRect{0, 0, geometry.width, geometry.height}));
  EXPECT_EQ(DpiManager::GetScale(), 175);
  // Clears the work areas taken from the display so later tests do not inherit them.
  SetMonitorWorkAreas({});
}

// Sees what the host tells its input method: the multicontext's class functions are wrapped for one test.
class InputMethodSpy {
 public:
  // Replaces the class functions of GtkIMMulticontext itself, so every context of that type is
  // recorded while a spy exists. The class is referenced so it stays alive until the pointers are
  // restored.
  InputMethodSpy() : klass_(static_cast<GtkIMContextClass*>(g_type_class_ref(GTK_TYPE_IM_MULTICONTEXT))) {
    // Each original pointer is kept so the wrapper can still forward to it and the destructor can
    // put it back.
    original_cursor_ = std::exchange(klass_->set_cursor_location, &RecordCursor);
    original_surrounding_ = std::exchange(klass_->set_surrounding, &RecordSurrounding);
    original_reset_ = std::exchange(klass_->reset, &RecordReset);
    // The records are static and shared, so each new spy resets them rather than carrying over
    // calls from an earlier test.
    resets_ = 0;
    cursor_ = {};
    cursor_calls_ = 0;
    surrounding_.clear();
    surrounding_cursor_ = -1;
  }
  ~InputMethodSpy() {
    // Restoring comes before the unref, while the class is still certainly referenced.
    klass_->set_cursor_location = original_cursor_;
    klass_->set_surrounding = original_surrounding_;
    klass_->reset = original_reset_;
    g_type_class_unref(klass_);
  }
  InputMethodSpy(const InputMethodSpy&) = delete;
  InputMethodSpy& operator=(const InputMethodSpy&) = delete;

  static UiRect Cursor() { return {cursor_.x, cursor_.y, cursor_.x + cursor_.width, cursor_.y + cursor_.height}; }
  static int CursorCalls() { return cursor_calls_; }
  static const std::string& Surrounding() { return surrounding_; }
  static int SurroundingCursor() { return surrounding_cursor_; }
  static int Resets() { return resets_; }

 private:
  // Class function pointers carry no spy instance, which is why these wrappers and every record
  // are static.
  static void RecordCursor(GtkIMContext* im, GdkRectangle* area) {
    cursor_ = *area;
    ++cursor_calls_;
    original_cursor_(im, area);
  }
  static void RecordSurrounding(GtkIMContext* im, const gchar* text, gint length, gint cursor) {
    // A negative length means the text is NUL-terminated, so its length is then taken with strlen.
    surrounding_.assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    surrounding_cursor_ = cursor;
    original_surrounding_(im, text, length, cursor);
  }

  static void RecordReset(GtkIMContext* im) {
    ++resets_;
    original_reset_(im);
  }

  GtkIMContextClass* klass_;
  static inline void (*original_reset_)(GtkIMContext*) = nullptr;
  static inline int resets_ = 0;
  static inline void (*original_cursor_)(GtkIMContext*, GdkRectangle*) = nullptr;
  static inline void (*original_surrounding_)(GtkIMContext*, const gchar*, gint, gint) = nullptr;
  static inline GdkRectangle cursor_{};
  static inline int cursor_calls_ = 0;
  static inline std::string surrounding_;
  static inline int surrounding_cursor_ = -1;
};

// Each key must change the edit's text and caret, and the host must tell the input method the
// caret rect, so the candidate window follows the caret.
TEST_F(GtkHostTest, TheInputMethodFollowsTheCaretOfTheFocusedEdit) {
  InputMethodSpy spy;
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  ClickThroughX(CentreOf(L"edit"));
  ASSERT_TRUE(loop_->RunUntil([&] { return form_->GetFocusedControl() == edit; }, kBound));
  GdkWindow* target = gtk_widget_get_window(host_->drawing_area());
  CPoint at = CentreOf(L"edit");
  struct Step {
    guint key;
    std::wstring text;
    int caret;
  } const steps[] = {{GDK_KEY_a, L"a", 1}, {GDK_KEY_b, L"ab", 2}, {GDK_KEY_Left, L"ab", 1}, {GDK_KEY_End, L"ab", 2}};
  std::vector<int> xs;
  for (const Step& step : steps) {
    gdk_test_simulate_key(target, at.x, at.y, step.key, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(target, at.x, at.y, step.key, GdkModifierType(0), GDK_KEY_RELEASE);
    auto arrived = [&] {
      // All three must hold together, so a stale cursor told before the key was handled does not
      // count.
      return edit->GetText() == step.text && edit->GetCaretIndex() == step.caret && spy.Cursor() == edit->GetCaretRect();
    };
    ASSERT_TRUE(loop_->RunUntil(arrived, kBound))
        << ::testing::PrintToString(step.text) << " caret " << ::testing::PrintToString(edit->GetCaretRect())
        << " told " << ::testing::PrintToString(spy.Cursor());
    // Only each step's left edge is kept, for the ordering checks below.
    xs.push_back(spy.Cursor().left);
  }
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[2], xs[1]) << "Left moved the candidate window back";
  // End returns the caret to the same place as after "b", so the same x is told.
  EXPECT_EQ(xs[3], xs[1]);
  const UiRect edit_rect = edit->GetPos();
  // The cursor is given in the drawing area's coordinates, which are the kit's client coordinates,
  // so it lies inside the edit's own rect.
  EXPECT_TRUE(edit_rect.Contains({spy.Cursor().left, spy.Cursor().top})) << "in the drawing area's coordinates";
  EXPECT_GT(spy.Cursor().Height(), 10);

  const int resets = spy.Resets();
  // Moving focus to the button must reset the input method so composing stops.
  form_->FindControl(L"ok")->SetFocus();
  EXPECT_TRUE(loop_->RunUntil([&] { return spy.Resets() > resets; }, kBound))
      << "composing stops when the edit loses focus";
}

TEST_F(GtkHostTest, TheInputMethodReadsAndDeletesAroundTheCaret) {
  InputMethodSpy spy;
  auto* edit = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  edit->SetFocus();
  // Four characters and a caret after all four: the surrounding text's cursor is a byte count in
  // UTF-8, 1 + 1 for "ab", 3 for the CJK character and 4 for the character outside the BMP, giving
  // 9.
  edit->SetText(L"ab澄\U0001F600cd");
  edit->SetSel(4, 4);
  gboolean answered = FALSE;
  g_signal_emit_by_name(host_->im_context(), "retrieve-surrounding", &answered);
  EXPECT_TRUE(answered);
  EXPECT_EQ(spy.Surrounding(), "ab澄\U0001F600cd");
  EXPECT_EQ(spy.SurroundingCursor(), 2 + 3 + 4) << "bytes of UTF-8 before the caret";

  struct Case {
    gint offset;
    gint count;
    std::wstring text;
  } const cases[] = {{-2, 1, L"ab\U0001F600cd"}, {0, 1, L"abcd"}, {-9, 1, L"bcd"}, {0, 99, L""}};
  int changes = 0;
  edit->AttachTextChange([&](const EventArgs&) { ++changes; return true; });
  for (const Case& c : cases) {
    answered = FALSE;
    g_signal_emit_by_name(host_->im_context(), "delete-surrounding", c.offset, c.count, &answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(edit->GetText(), c.text) << c.offset << "," << c.count;
  }
  // One text-change notification per deletion, so four cases give exactly four.
  EXPECT_EQ(changes, 4);

  edit->SetReadOnly(true);
  edit->SetText(L"kept");
  // A read-only edit refuses the deletion: the signal reports it unhandled and the text is kept.
  g_signal_emit_by_name(host_->im_context(), "delete-surrounding", -1, 1, &answered);
  EXPECT_FALSE(answered);
  EXPECT_EQ(edit->GetText(), L"kept");
  form_->FindControl(L"ok")->SetFocus();
  // Set TRUE first so that a FALSE afterwards really comes from the handler.
  answered = TRUE;
  g_signal_emit_by_name(host_->im_context(), "retrieve-surrounding", &answered);
  EXPECT_FALSE(answered) << "a button has no text around a caret";
}

// The input method composes for one control at a time; these follow what it holds when focus moves on.
class GtkHostInputMethodTest : public GtkHostTest {
 protected:
  // The edit's parent is the HBox, so added edits join the same row.
  Box& EditRow() { return *static_cast<Box*>(form_->FindControl(L"edit")->GetParent()); }
  RichEdit* AddEdit() {
    auto edit = std::make_unique<RichEdit>();
    RichEdit* added = edit.get();
    // The Box takes ownership; `added` stays valid until the edit is removed.
    EditRow().Add(std::move(edit));
    return added;
  }
  // Focuses `edit` and waits until the input method was handed to it and told where its caret is.
  ::testing::AssertionResult ComposeIn(RichEdit* edit) {
    edit->SetFocus();
    // The call count must be above zero as well, so the spy's empty starting cursor cannot match
    // an edit whose caret rect happens to be empty.
    if (loop_->RunUntil([&] { return spy_.Cursor() == edit->GetCaretRect() && spy_.CursorCalls() > 0; }, kBound)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the input method never followed the edit";
  }
  InputMethodSpy spy_;
};

// Focus leaves the edit and a synchronous paint runs before the loop turns. The reset that ends
// composing must come after the paint, never during it.
TEST_F(GtkHostInputMethodTest, APaintResetsNothingAndTheHandOverFollowsIt) {
  ASSERT_TRUE(ComposeIn(dynamic_cast<RichEdit*>(form_->FindControl(L"edit"))));
  form_->FindControl(L"ok")->SetFocus();
  const int resets = spy_.Resets();
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 228, 128), &cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
  gtk_widget_draw(host_->drawing_area(), cr.get());
  // Checked straight after the synchronous draw, before the loop has run: no reset may have
  // happened yet.
  EXPECT_EQ(spy_.Resets(), resets) << "a reset may deliver text and run handlers: never inside a paint";
  EXPECT_TRUE(loop_->RunUntil([&] { return spy_.Resets() > resets; }, kBound)) << "the edit's composing still ends";
}

TEST_F(GtkHostInputMethodTest, ACommitLandsInTheEditItWasComposedInWhenFocusMovedOnMeanwhile) {
  auto* composed_in = dynamic_cast<RichEdit*>(form_->FindControl(L"edit"));
  RichEdit* focused_next = AddEdit();
  struct Case {
    const char* what;
    Control* next;
  } const cases[] = {{"another edit", focused_next}, {"a button", form_->FindControl(L"ok")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    composed_in->SetText(L"");
    focused_next->SetText(L"");
    // Each case starts from empty texts and composes in the first edit afresh.
    ASSERT_TRUE(ComposeIn(composed_in));
    c.next->SetFocus();
    // The commit comes after focus has moved, yet it must land in the edit it was composed for and
    // not in the newly focused control.
    g_signal_emit_by_name(host_->im_context(), "commit", "澄川");
    EXPECT_EQ(composed_in->GetText(), L"澄川");
    EXPECT_EQ(focused_next->GetText(), L"");
  }
}

// An edit built at a freed edit's address must still count as a new client: what was composed for
// the freed one has to be reset when the new one takes focus.
TEST_F(GtkHostInputMethodTest, AnEditBornWhereAFreedOneWasIsANewClient) {
  RichEdit* first = AddEdit();
  ASSERT_TRUE(ComposeIn(first));
  const void* address = first;
  EditRow().Remove(first);
  RichEdit* second = AddEdit();
  // Whether the allocator reuses the address is up to it; without reuse there is nothing to test.
  if (static_cast<const void*>(second) != address) GTEST_SKIP() << "the new edit got a fresh address";
  const int resets = spy_.Resets();
  second->SetFocus();
  EXPECT_TRUE(loop_->RunUntil([&] { return spy_.Resets() > resets; }, kBound))
      << "what was composed for the freed edit ends before the new one composes";
}

}  // namespace
}  // namespace ui
