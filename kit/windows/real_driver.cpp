#include "kit/windows/real_driver.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "kit/messages/window_messages.h"
#include "kit/render/image_png.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/global_manager.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"

// Xlib's macros (None, Bool, True…) would clash with the headers above: it comes last.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

namespace kit::test {
namespace {

using namespace std::chrono_literals;

// Longer than a frame of GTK's frame clock, which hands pointer motion to the window only at its next frame.
constexpr auto kFrameWait = 40ms;
// How long a pointer move onto the window may take to reach it before the driver goes on regardless.
constexpr auto kPointerWait = 2000ms;

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

GtkHost* GtkHostOf(ui::WindowImplBase* window) { return dynamic_cast<GtkHost*>(window->GetHost()); }

ui::UiSize ScreenSize() {
  GdkWindow* root = gdk_get_default_root_window();
  return {gdk_window_get_width(root), gdk_window_get_height(root)};
}

// Keys the kit acts on by their virtual key; letters and digits are the keys that type them.
unsigned long KeysymOf(UINT vk) {
  switch (vk) {
    case VK_RETURN: return XK_Return;
    case VK_ESCAPE: return XK_Escape;
    case VK_BACK: return XK_BackSpace;
    case VK_TAB: return XK_Tab;
    case VK_LEFT: return XK_Left;
    case VK_RIGHT: return XK_Right;
    case VK_UP: return XK_Up;
    case VK_DOWN: return XK_Down;
    case VK_HOME: return XK_Home;
    case VK_END: return XK_End;
    case VK_DELETE: return XK_Delete;
    case VK_SPACE: return XK_space;
    default: break;
  }
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  return 0;
}

// Latin-1 keysyms are the characters' code points; every other character has the Unicode keysym.
unsigned long KeysymOfChar(char32_t c) { return c < 0x100 ? c : 0x01000000ul + c; }

int CountDraws(GtkWidget*, cairo_t*, gpointer counter) {
  ++*static_cast<int*>(counter);
  return FALSE;
}

// X's property of a window as bytes (nothing when it has none of that type).
std::string Property(Display* x, Window id, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  if (XGetWindowProperty(x, id, XInternAtom(x, name, False), 0, 1 << 20, False, type, &actual, &format, &items,
                         &after, &data) == Success &&
      data && actual == type) {
    // 32-bit items come as longs, whatever a long's size.
    const std::size_t item_size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    bytes.assign(reinterpret_cast<const char*>(data), items * item_size);
  }
  if (data) XFree(data);
  return bytes;
}

// The widest picture of _NET_WM_ICON (width, height, then the pixels, for each picture); 0 without one.
int WidestIcon(Display* x, Window id) {
  const std::string bytes = Property(x, id, "_NET_WM_ICON", XA_CARDINAL);
  std::vector<long> items(bytes.size() / sizeof(long));
  std::memcpy(items.data(), bytes.data(), items.size() * sizeof(long));
  int widest = 0;
  for (std::size_t at = 0; at + 2 <= items.size();) {
    const long width = items[at], height = items[at + 1];
    constexpr long kLargestIcon = 1024;  // far beyond any icon; keeps width * height in range
    if (width <= 0 || height <= 0 || width > kLargestIcon || height > kLargestIcon ||
        static_cast<std::size_t>(width * height) > items.size() - at - 2) {
      break;
    }
    widest = std::max(widest, static_cast<int>(width));
    at += 2 + static_cast<std::size_t>(width * height);
  }
  return widest;
}

// Whether `inner` is `outer` or lies inside it.
bool IsWithin(Display* x, Window inner, Window outer) {
  for (int depth = 0; inner != 0 && depth < 64; ++depth) {
    if (inner == outer) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, inner, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (inner == root) return false;
    inner = parent;
  }
  return false;
}

// The child of the root that holds `window` (itself, or a window manager's frame around it); 0 when none does.
Window TopAncestor(Display* x, Window window) {
  for (int depth = 0; window != 0 && depth < 64; ++depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
  return 0;
}

Window XWindowId(ui::WindowImplBase* window) {
  GtkHost* host = window ? GtkHostOf(window) : nullptr;
  GdkWindow* gdk = host ? gtk_widget_get_window(host->toplevel()) : nullptr;
  return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

bool IsOwnedBy(ui::WindowImplBase* window, ui::WindowImplBase* owner) {
  for (int depth = 0; window && depth < 16; ++depth) {  // owners nest a few levels at most; this ends any cycle
    window = ui::WindowImplBase::FromHandle(window->GetOwner());
    if (window == owner) return true;
  }
  return false;
}

// Screen rects of the windows `window` owns (at any depth: its pop-ups, its modal windows) that X stacks above it
// and shows. They may cover it; any other window over it is a fault of the stacking.
std::vector<ui::UiRect> OwnedWindowsAbove(ui::WindowImplBase* window) {
  Display* x = XDisplay();
  std::set<Window> owned;
  for (const kit::WindowInfo& info : kit::EnumTopLevelWindows()) {
    ui::WindowImplBase* candidate = ui::WindowImplBase::FromHandle(info.hwnd);
    if (candidate && IsOwnedBy(candidate, window)) owned.insert(TopAncestor(x, XWindowId(candidate)));
  }
  std::vector<ui::UiRect> rects;
  const Window own = TopAncestor(x, XWindowId(window));
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!own || !XQueryTree(x, gdk_x11_get_default_root_xwindow(), &root, &parent, &children, &count)) return rects;
  bool above = false;  // the root's children come bottom first
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == own) above = true;
    if (!above || !owned.count(children[i])) continue;
    XWindowAttributes a;
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) {
      rects.push_back({a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width});
    }
  }
  if (children) XFree(children);
  return rects;
}

std::string Describe(const ui::UiRect& r) {
  return std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" + std::to_string(r.left) + "+" +
         std::to_string(r.top);
}

// Adding a variable while another thread reads the environment can crash that thread, and a fixture may already
// run threads when GTK starts: the test runner hands GUI tests these variables (cmake/Project.cmake), so nothing is
// added then. Run by hand, the program adds what is missing.
void SetEnvIfDifferent(const char* name, const char* value) {
  const char* current = std::getenv(name);
  if (current == nullptr || std::string_view(current) != value) setenv(name, value, 1);
}

}  // namespace

bool RealDisplay::StartGtk() {
  static const bool started = [] {
    SetEnvIfDifferent("NO_AT_BRIDGE", "1");
    SetEnvIfDifferent("GTK_IM_MODULE", "gtk-im-context-simple");
    // Core events: what XTEST and GDK's own simulated events both arrive as.
    SetEnvIfDifferent("GDK_CORE_DEVICE_EVENTS", "1");
    // Another part of this program may have started GTK already; GDK takes a backend list only before that.
    if (!gdk_display_get_default()) gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return started;
}

RealDisplay::RealDisplay() {
  if (!StartGtk()) {
    ADD_FAILURE() << "no X display";
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(XDisplay(), &event, &error, &major, &minor)) {
    ADD_FAILURE() << "the X server has no XTEST extension";
    return;
  }
  ok_ = true;
  ui::GlobalManager::SetTextMeasurer(std::make_shared<PangoTextMeasurer>());
  if (!nbase::MessageLoop::Current()) {
    own_loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  }
  SetWindowHostFactory(MakeGtkHostFactory());
}

RealDisplay::~RealDisplay() {
  if (!ok_) return;
  // The pointer goes to a corner, so the next test's window does not open under it.
  const ui::UiSize screen = ScreenSize();
  XTestFakeMotionEvent(XDisplay(), -1, screen.cx - 1, screen.cy - 1, CurrentTime);
  XSync(XDisplay(), False);
  own_loop_.reset();
  SetWindowHostFactory(nullptr);
}

Image ScreenImage(const ui::UiRect& screen_rect) {
  Image image(std::max(0, screen_rect.Width()), std::max(0, screen_rect.Height()));
  if (screen_rect.IsEmpty()) return image;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen_rect.left, screen_rect.top,
                                                 screen_rect.Width(), screen_rect.Height());
  if (!pixbuf) return image;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
      image.SetPixel(x, y, ui::Color{0xff000000u | (p[0] << 16) | (p[1] << 8) | p[2]});
    }
  }
  g_object_unref(pixbuf);
  return image;
}

XWindowFacts XFactsOf(ui::WindowImplBase* window) {
  XWindowFacts facts;
  const Window id = XWindowId(window);
  if (!id) return facts;
  Display* x = XDisplay();
  facts.id = id;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x, id, &attributes)) {
    facts.viewable = attributes.map_state == IsViewable;
    int left = 0, top = 0;
    Window child = 0;
    // A window manager's frame may hold the window: its place on the screen is the root's coordinates.
    XTranslateCoordinates(x, id, attributes.root, 0, 0, &left, &top, &child);
    facts.rect = {left, top, left + attributes.width, top + attributes.height};
  }
  facts.title = Property(x, id, "_NET_WM_NAME", XInternAtom(x, "UTF8_STRING", False));
  facts.icon_width = WidestIcon(x, id);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  facts.has_keyboard = focus > 1 && IsWithin(x, focus, id);  // 0 and 1 are None and PointerRoot
  return facts;
}

bool XShowsWindow(unsigned long id) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> own(connection, xcb_disconnect);
  if (xcb_connection_has_error(connection)) return false;
  // A window that is gone answers with an error, which comes back here instead of reaching anyone's handler.
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_get_window_attributes_reply_t, void (*)(void*)> reply(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error), std::free);
  std::free(error);
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

RealDriver::RealDriver(ui::WindowImplBase* window, nbase::ScopedTestClock* clock) : Driver(window, clock) {
  GtkHost* host = GtkHostOf(window);
  if (!host) {
    ADD_FAILURE() << "the window has no GTK host: make it while a RealDisplay lives";
    return;
  }
  // A draw asked for now and seen afterwards: the window is on the screen with its current look.
  auto draws = std::make_shared<int>(0);
  gulong handler = g_signal_connect_after(host->drawing_area(), "draw", G_CALLBACK(CountDraws), draws.get());
  gtk_widget_queue_draw(host->drawing_area());
  const bool shown = WaitUntil([&] {
    if (!WindowIsAlive()) return false;
    GdkWindow* gdk = gtk_widget_get_window(host->toplevel());
    if (!host->IsMapped() || !gdk || !gdk_window_is_viewable(gdk)) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const ui::UiRect rect = window->GetWindowRect(true);
    return x == rect.left && y == rect.top && *draws > 0;
  });
  if (WindowIsAlive()) g_signal_handler_disconnect(host->drawing_area(), handler);
  EXPECT_TRUE(shown) << "the window never showed where the kit placed it (was it shown?)";
  Flush();
  // Also when it never showed: what X shows instead (nothing, or an empty frame) is the finding.
  if (WindowIsAlive()) ExpectShowsItsPaint();
}

void RealDriver::Flush() {
  XSync(XDisplay(), False);
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return;
  loop->RunUntilIdle();
  loop->RunUntil([] { return false; }, kFrameWait);
  loop->RunUntilIdle();
}

void RealDriver::Settle() {
  Flush();
  Driver::Settle();
}

bool RealDriver::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return done();
  return loop->RunUntil(done, bound);
}

void RealDriver::MovePointerTo(ui::CPoint screen_point) {
  XTestFakeMotionEvent(XDisplay(), -1, screen_point.x, screen_point.y, CurrentTime);
  Flush();
}

void RealDriver::PointerTo(ui::CPoint client_point) {
  if (!WindowIsAlive()) return;
  ui::WindowImplBase* w = window();
  MovePointerTo(w->ClientToScreen(client_point));
  const ui::UiSize outer = w->GetOuterSize();
  const bool on_window = client_point.x >= 0 && client_point.y >= 0 && client_point.x < outer.cx &&
                         client_point.y < outer.cy;
  // Another window above this one may take the pointer there, as it would a user's.
  if (on_window) WaitUntil([&] { return !WindowIsAlive() || w->GetLastMousePos() == client_point; }, kPointerWait);
}

void RealDriver::Button(int button, bool down) {
  XTestFakeButtonEvent(XDisplay(), static_cast<unsigned>(button), down ? True : False, CurrentTime);
  Flush();
}

void RealDriver::DeliverClick(ui::CPoint at) {
  PointerTo(at);
  Button(1, true);
  Button(1, false);
}

void RealDriver::DeliverDoubleClick(ui::CPoint at) {
  PointerTo(at);
  // Both presses well inside the double-click time: the server stamps them as they come.
  XTestFakeButtonEvent(XDisplay(), 1, True, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, False, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, True, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, False, CurrentTime);
  Flush();
}

void RealDriver::DeliverRightClick(ui::CPoint at) {
  PointerTo(at);
  Button(3, true);
  Button(3, false);
}

void RealDriver::DeliverMove(ui::CPoint at) { PointerTo(at); }

void RealDriver::DeliverPress(ui::CPoint at) {
  PointerTo(at);
  Button(1, true);
}

void RealDriver::DeliverRelease() { Button(1, false); }

void RealDriver::DeliverLeave() {
  ui::WindowImplBase* w = window();
  const ui::UiRect outer = w->GetWindowRect(true);
  const ui::UiSize screen = ScreenSize();
  // The nearest spot beside the window that is still on the screen.
  ui::CPoint away{outer.right + 8, outer.top + 8};
  if (away.x >= screen.cx) away = {outer.left - 8, outer.top + 8};
  if (away.x < 0) away = {outer.left + 8, outer.bottom + 8};
  if (away.y >= screen.cy) away = {outer.left + 8, outer.top - 8};
  MovePointerTo(away);
  WaitUntil([&] { return !WindowIsAlive() || w->GetHoverControl() == nullptr; }, kPointerWait);
}

void RealDriver::DeliverFocus(ui::Control& target) {
  const ui::UiRect r = target.GetPos();
  DeliverClick({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void RealDriver::DeliverWheel(ui::CPoint at, int notches) {
  PointerTo(at);
  // Buttons 4 and 5 are the wheel's notches away from and towards the user.
  const unsigned button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(XDisplay(), button, True, CurrentTime);
    XTestFakeButtonEvent(XDisplay(), button, False, CurrentTime);
  }
  Flush();
}

void RealDriver::TakeKeyboard() {
  GtkHost* host = GtkHostOf(window());
  if (!host) return;
  GtkWindow* top = GTK_WINDOW(host->toplevel());
  if (gtk_window_has_toplevel_focus(top) && gtk_widget_has_focus(host->drawing_area())) return;
  host->Present();
  EXPECT_TRUE(WaitUntil([&] { return !WindowIsAlive() || gtk_window_has_toplevel_focus(top); }))
      << "the window never got the keyboard";
}

void RealDriver::PressKeysym(unsigned long keysym, std::uint32_t modifiers) {
  Display* x = XDisplay();
  const KeyCode code = XKeysymToKeycode(x, keysym);
  if (code == 0) {
    ADD_FAILURE() << "no key types keysym " << keysym;
    return;
  }
  // The keysym sits on the key's first level or, with Shift, its second.
  if (XkbKeycodeToKeysym(x, code, 0, 0) != keysym && XkbKeycodeToKeysym(x, code, 0, 1) == keysym) {
    modifiers |= ui::kModifierShift;
  }
  const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
  if (modifiers & ui::kModifierControl) XTestFakeKeyEvent(x, control, True, CurrentTime);
  if (modifiers & ui::kModifierShift) XTestFakeKeyEvent(x, shift, True, CurrentTime);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  if (modifiers & ui::kModifierShift) XTestFakeKeyEvent(x, shift, False, CurrentTime);
  if (modifiers & ui::kModifierControl) XTestFakeKeyEvent(x, control, False, CurrentTime);
}

// GTK's own input method composes any character from its code: Ctrl+Shift+U, the hexadecimal digits, then Space
// commits it. The digits show as the composition meanwhile, as a Chinese input method's spelling does.
void RealDriver::ComposeInInputMethod(char32_t c) {
  PressKeysym(XK_u, ui::kModifierControl | ui::kModifierShift);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(c));
  for (const char* d = digits; *d; ++d) PressKeysym(static_cast<unsigned long>(*d), ui::kModifierNone);
  PressKeysym(XK_space, ui::kModifierNone);
}

void RealDriver::DeliverText(const std::wstring& text) {
  TakeKeyboard();
  Display* x = XDisplay();
  for (std::size_t i = 0; i < text.size() && WindowIsAlive(); ++i) {
    const auto c = static_cast<char32_t>(text[i]);
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (c == U'\n' || c == U'\r') {
      PressKeysym(XK_Return, ui::kModifierNone);
    } else if (XKeysymToKeycode(x, KeysymOfChar(c)) != 0) {
      PressKeysym(KeysymOfChar(c), ui::kModifierNone);
    } else {
      ComposeInInputMethod(c);
    }
    // Now and then, so a long text does not pile up in the server.
    if (i % 16 == 15) Flush();
  }
  Flush();
}

void RealDriver::DeliverKey(UINT virtual_key, std::uint32_t modifiers) {
  const unsigned long keysym = KeysymOf(virtual_key);
  if (keysym == 0) {
    ADD_FAILURE() << "the real driver has no key for virtual key " << virtual_key;
    return;
  }
  TakeKeyboard();
  PressKeysym(keysym, modifiers);
  Flush();
}

Image RealDriver::Shown(const ui::UiRect& client_rect) {
  if (!WindowIsAlive()) return Image(0, 0);
  const ui::CPoint origin = window()->ClientToScreen({client_rect.left, client_rect.top});
  return ScreenImage({origin.x, origin.y, origin.x + client_rect.Width(), origin.y + client_rect.Height()});
}

Image RealDriver::Shown() { return WindowIsAlive() ? Shown(window()->GetContentRect()) : Image(0, 0); }

Image RealDriver::ShownControl(const std::wstring& name) {
  ui::Control* control = Target(name);
  return control ? Shown(control->GetPos()) : Image(0, 0);
}

bool RealDriver::WaitUntilShown(const ui::UiRect& client_rect, const Image& expected,
                                const CompareTolerance& tolerance, Image* seen, std::chrono::milliseconds bound) {
  // Pixels the paint leaves translucent (corners the window's shape cuts off) show whatever lies below: not compared.
  auto opaque_part = [&expected](Image shown) {
    if (shown.Width() != expected.Width() || shown.Height() != expected.Height()) return shown;
    for (int y = 0; y < shown.Height(); ++y) {
      for (int x = 0; x < shown.Width(); ++x) {
        if (expected.ColorAt(x, y).A() != 0xff) shown.SetPixel(x, y, expected.ColorAt(x, y));
      }
    }
    return shown;
  };
  Image last(0, 0);
  const bool same = WaitUntil(
      [&] {
        last = opaque_part(Shown(client_rect));
        return CompareImages(last, expected, tolerance).Within(tolerance);
      },
      bound);
  if (seen) *seen = std::move(last);
  return same;
}

void RealDriver::ExpectShowsItsPaint(const std::string& output_folder) {
  if (!WindowIsAlive()) {
    ADD_FAILURE() << "the window is gone";
    return;
  }
  ui::WindowImplBase* w = window();
  XWindowFacts facts;
  const bool placed = WaitUntil([&] {
    facts = XFactsOf(w);
    return !WindowIsAlive() || (facts.viewable && facts.rect == w->GetWindowRect(true));
  });
  if (!WindowIsAlive()) return;
  if (!placed) {
    ADD_FAILURE() << "X shows the window " << (facts.viewable ? "" : "unmapped, ") << "at " << Describe(facts.rect)
                  << "; the kit placed it at " << Describe(w->GetWindowRect(true));
    return;
  }
  // The part of the content on the screen.
  const ui::UiSize screen = ScreenSize();
  const ui::CPoint top_left = w->ScreenToClient({0, 0});
  const ui::CPoint bottom_right = w->ScreenToClient({screen.cx, screen.cy});
  const ui::UiRect content = w->GetContentRect();
  const ui::UiRect compared{std::max(content.left, top_left.x), std::max(content.top, top_left.y),
                            std::min(content.right, bottom_right.x), std::min(content.bottom, bottom_right.y)};
  if (compared.IsEmpty()) return;
  // X holds the window as its partial repaints left it, drawn by the server's rasteriser: where a rounded clip's
  // anti-aliased edge was blended over the picture before, or a curve (a ring) was rasterised there, a handful of
  // edge pixels land some steps from the offscreen paint's. A control that never repainted leaves far more pixels
  // than that behind (a hover background, a glyph, a row).
  constexpr double kEdgePixels = 16;
  const CompareTolerance composed{2, std::max(0.00005, kEdgePixels / (compared.Width() * compared.Height()))};
  Image painted(0, 0), seen(0, 0);
  auto shows_paint = [&] {
    if (!WindowIsAlive()) return false;
    const Image whole = w->PaintToImage(true);
    painted = Image(compared.Width(), compared.Height());
    for (int y = 0; y < painted.Height(); ++y) {
      std::copy_n(whole.Row(compared.top + y) + compared.left, painted.Width(), painted.Row(y));
    }
    seen = Shown(compared);
    if (seen.Width() != painted.Width() || seen.Height() != painted.Height()) return false;
    // Not compared: what shows through where the paint is translucent (corners the window's shape cuts off), a
    // native child's own drawing, and the window's own pop-ups over it.
    auto keep_painted = [&](int x, int y) { seen.SetPixel(x, y, painted.ColorAt(x, y)); };
    for (int y = 0; y < painted.Height(); ++y) {
      for (int x = 0; x < painted.Width(); ++x) {
        if (painted.ColorAt(x, y).A() != 0xff) keep_painted(x, y);
      }
    }
    std::vector<ui::UiRect> not_compared = w->GetShownNativeChildRects();
    for (const ui::UiRect& above : OwnedWindowsAbove(w)) {
      const ui::CPoint top_left = w->ScreenToClient({above.left, above.top});
      not_compared.push_back({top_left.x, top_left.y, top_left.x + above.Width(), top_left.y + above.Height()});
    }
    for (const ui::UiRect& rect : not_compared) {
      const ui::UiRect part = rect.Intersect(compared);
      for (int y = part.top; y < part.bottom; ++y) {
        for (int x = part.left; x < part.right; ++x) keep_painted(x - compared.left, y - compared.top);
      }
    }
    return CompareImages(seen, painted, composed).Within(composed);
  };
  if (WaitUntil(shows_paint) || !WindowIsAlive()) return;
  const ImageDifference d = CompareImages(seen, painted, composed);
  // The pictures, to look at: in the folder asked for, else in the test's temporary folder.
  std::string folder = output_folder;
  if (folder.empty()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    folder = ::testing::TempDir() + "real_driver/" + name;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  WritePng(seen, folder + "/shown.actual.png");
  WritePng(painted, folder + "/shown.expected.png");
  if (d.same_size) WritePng(MakeDiffImage(seen, painted), folder + "/shown.diff.png");
  const std::string where = "; pictures in " + folder;
  ADD_FAILURE() << "X does not show what the window paints: " << d.differing_pixels << " of " << d.total_pixels
                << " pixels differ, by up to " << d.max_channel_delta << where;
}

void RealDriver::ExpectShows(const std::string& reference_folder, const std::string& name,
                             const std::string& output_folder) {
  if (!WindowIsAlive()) {
    ADD_FAILURE() << "the window is gone";
    return;
  }
  ExpectShows(window()->GetContentRect(), reference_folder, name, output_folder);
}

void RealDriver::ExpectShows(const ui::UiRect& client_rect, const std::string& reference_folder,
                             const std::string& name, const std::string& output_folder) {
  const std::string path = reference_folder + "/" + name;
  Image seen(0, 0);
  if (const auto expected = ReadPng(path)) {
    if (WaitUntilShown(client_rect, *expected, {}, &seen)) return;
  } else {
    // Nothing to wait for: what shows once the window has settled is the picture.
    Settle();
    seen = Shown(client_rect);
  }
  std::string message;
  EXPECT_TRUE(MatchesReferenceImage(seen, path, output_folder, &message)) << message;
}

}  // namespace kit::test
