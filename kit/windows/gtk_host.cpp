#include "kit/windows/gtk_host.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/render/cairo_render_context.h"
#include "kit/ui/modifier_keys.h"
#include "kit/ui/text_input_client.h"
#include "kit/windows/gtk_clipboard.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/gtk_screen.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"

namespace kit {
namespace {

constexpr int kWheelNotch = 120;

GtkHost* Self(gpointer p) { return static_cast<GtkHost*>(p); }

ui::CPoint ClientPoint(double x, double y) {
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

// Keys the kit's controls act on; everything printable arrives as text through the input method.
UINT VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: return VK_TAB;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Delete: return VK_DELETE;
    default: break;
  }
  // Letters reach here held with Ctrl (the editing commands); typed ones come as text through the input method.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<UINT>('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<UINT>('A' + (keyval - GDK_KEY_A));
  return 0;
}

std::uint32_t ModifiersOf(guint state) {
  std::uint32_t held = ui::kModifierNone;
  if (state & GDK_SHIFT_MASK) held |= ui::kModifierShift;
  if (state & GDK_CONTROL_MASK) held |= ui::kModifierControl;
  return held;
}

GdkWindowTypeHint TypeHintOf(const HostWindowOptions& options) {
  if (options.ex_style & WS_EX_TOOLWINDOW) return GDK_WINDOW_TYPE_HINT_UTILITY;
  if (options.style & WS_POPUP) return GDK_WINDOW_TYPE_HINT_DIALOG;
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

// The content rect with its corners cut on the ellipse the paint clip uses (round = the ellipse's full size). The
// rows within the ellipse's height of the top or bottom edge are cut one at a time (a row stays in where its centre
// lies inside the rounded outline); everything between them is one full-width rectangle, so a tall window costs no
// more than a short one.
cairo_region_t* RoundedRegion(const ui::UiRect& rect, ui::UiSize round) {
  cairo_rectangle_int_t whole{rect.left, rect.top, rect.Width(), rect.Height()};
  const double rx = std::min(round.cx / 2.0, rect.Width() / 2.0);
  const double ry = std::min(round.cy / 2.0, rect.Height() / 2.0);
  if (rx <= 0 || ry <= 0) return cairo_region_create_rectangle(&whole);
  cairo_region_t* region = cairo_region_create();
  auto add_row = [&](int y) {
    const double centre = y + 0.5;
    double dy = 0;
    if (centre < rect.top + ry) dy = rect.top + ry - centre;
    if (centre > rect.bottom - ry) dy = centre - (rect.bottom - ry);
    const double inset = dy > 0 ? rx - rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry))) : 0;
    const int cut = static_cast<int>(std::lround(inset));
    cairo_rectangle_int_t row{rect.left + cut, y, rect.Width() - 2 * cut, 1};
    if (row.width > 0) cairo_region_union_rectangle(region, &row);
  };
  const int corner_rows = std::min(rect.Height(), static_cast<int>(std::ceil(ry)));
  for (int i = 0; i < corner_rows; ++i) {
    add_row(rect.top + i);
    add_row(rect.bottom - 1 - i);
  }
  cairo_rectangle_int_t middle{rect.left, rect.top + corner_rows, rect.Width(), rect.Height() - 2 * corner_rows};
  if (middle.height > 0) cairo_region_union_rectangle(region, &middle);
  return region;
}

// Hosts that want the pointer grab, oldest first, and the one holding it now (null: the process holds none).
std::vector<GtkHost*>& GrabWanters() {
  static std::vector<GtkHost*> hosts;
  return hosts;
}
GtkHost*& GrabHolder() {
  static GtkHost* holder = nullptr;
  return holder;
}

void UngrabSeatOf(GtkWidget* widget) {
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget))) gdk_seat_ungrab(seat);
}

class GtkHostFactory : public WindowHostFactory {
 public:
  std::unique_ptr<WindowHost> CreateHost(ui::WindowImplBase& window, const HostWindowOptions& options) override {
    return std::make_unique<GtkHost>(window, options);
  }

 private:
  // While GTK hosts the windows, they centre and clamp on the display's monitors, the pointer is the display's, and
  // edits copy to and paste from the desktop's clipboard.
  ScopedDisplayScreen screen_;
  ScopedDesktopClipboard clipboard_;
};

// Owned windows stay above their owner. A window manager keeps transient windows over the window they belong to; a
// bare X server does not, and a window brought to the front there covered its own pop-ups.
void RaiseOwnedWindows(GtkWindow* owner, int depth = 0) {
  if (depth > 8) return;  // owners nest a few levels at most; this also ends any cycle
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    if (window == owner || gtk_window_get_transient_for(window) != owner) continue;
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_raise(gdk);
    RaiseOwnedWindows(window, depth + 1);
  }
  g_list_free(toplevels);
}

}  // namespace

std::shared_ptr<WindowHostFactory> MakeGtkHostFactory() { return std::make_shared<GtkHostFactory>(); }

GtkHost::GtkHost(ui::WindowImplBase& window, const HostWindowOptions& options) : kit_window_(window) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  // Resizable for GTK, held at the kit's size by its hints: a window GTK may not resize takes the size its children
  // ask for, and a native child (the browser view) can ask for far more than the place the kit gave it.
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), TypeHintOf(options));
  if (options.ex_style & WS_EX_TOOLWINDOW) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  }
  gtk_widget_set_app_paintable(window_, TRUE);
  if (options.layered) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, rgba);
    }
  }
  fixed_ = gtk_fixed_new();
  area_ = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_ENTER_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                   GDK_FOCUS_CHANGE_MASK);
  gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  gtk_window_set_title(GTK_WINDOW(window_), platform::text::WideToUtf8(options.title).c_str());

  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(area_, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(OnActive), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapEvent), this);

  im_ = gtk_im_multicontext_new();
  g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnPreedit), this);
  g_signal_connect(im_, "retrieve-surrounding", G_CALLBACK(OnRetrieveSurrounding), this);
  g_signal_connect(im_, "delete-surrounding", G_CALLBACK(OnDeleteSurrounding), this);
  gtk_widget_realize(area_);
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(area_));
  g_signal_connect(gtk_widget_get_screen(window_), "composited-changed", G_CALLBACK(OnCompositedChanged), this);
}

GtkHost::~GtkHost() {
  std::erase(GrabWanters(), this);
  if (GrabHolder() == this) {
    GrabHolder() = nullptr;
    UngrabSeatOf(area_);
  }
  HandOverPointerGrab();
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
  g_signal_handlers_disconnect_by_data(im_, this);
  gtk_im_context_set_client_window(im_, nullptr);
  g_object_unref(im_);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void GtkHost::SetOuterRect(const ui::UiRect& rect) {
  rect_ = rect;
  gtk_widget_set_size_request(area_, rect.Width(), rect.Height());
  GdkGeometry size{};
  size.min_width = size.max_width = std::max(1, rect.Width());
  size.min_height = size.max_height = std::max(1, rect.Height());
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &size,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(GTK_WINDOW(window_), size.min_width, size.min_height);
  gtk_window_move(GTK_WINDOW(window_), rect.left, rect.top);
  UpdateShape();
}

void GtkHost::UpdateShape() {
  GdkScreen* screen = gtk_widget_get_screen(window_);
  const bool translucent =
      gdk_screen_is_composited(screen) && gtk_widget_get_visual(window_) == gdk_screen_get_rgba_visual(screen);
  const ui::UiRect content = kit_window_.GetContentRect();
  const ui::UiSize round = kit_window_.GetRoundCorner();
  const bool plain = content == ui::UiRect{0, 0, rect_.Width(), rect_.Height()} && round.cx <= 0 && round.cy <= 0;
  if (translucent || plain || content.IsEmpty()) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  // Without a compositor the band's alpha would show as opaque dark pixels: cut it off, which also lets clicks
  // there fall through to what lies beneath.
  cairo_region_t* region = RoundedRegion(content, round);
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

void GtkHost::OnCompositedChanged(GdkScreen*, gpointer self) { Self(self)->UpdateShape(); }

void GtkHost::SetMapped(bool mapped) {
  if (mapped) {
    // Not show_all: native children hidden by their controls stay hidden.
    gtk_widget_show(fixed_);
    gtk_widget_show(area_);
    gtk_widget_show(window_);
  } else {
    HideToolTip();
    gtk_widget_hide(window_);
    // Gone from the screen now, even when the thread goes on to wait for something before its loop turns again.
    gdk_display_flush(gtk_widget_get_display(window_));
  }
  HandOverPointerGrab();
}

void GtkHost::SetTitle(const std::wstring& title) {
  gtk_window_set_title(GTK_WINDOW(window_), platform::text::WideToUtf8(title).c_str());
}

void GtkHost::SetIcon(const ui::Bitmap& picture) {
  if (picture.IsEmpty()) {
    gtk_window_set_icon(GTK_WINDOW(window_), nullptr);
    return;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.Width(), picture.Height());
  if (!pixbuf) return;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const ui::Color c = picture.ColorAt(x, y);
      guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
      p[0] = c.R();
      p[1] = c.G();
      p[2] = c.B();
      p[3] = c.A();
    }
  }
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
}

void GtkHost::Present() {
  // GTK's present of a window not shown yet would map the bare toplevel without its drawing area.
  if (!gtk_widget_get_mapped(window_)) SetMapped(true);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(area_);
  RaiseOwnedWindows(GTK_WINDOW(window_));
}

void GtkHost::SetSensitive(bool sensitive) {
  sensitive_ = sensitive;
  // The kit's own painting keeps going; only native children (the browser view) stop taking input.
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed_));
  for (GList* c = children; c; c = c->next) {
    if (c->data != area_) gtk_widget_set_sensitive(GTK_WIDGET(c->data), sensitive);
  }
  g_list_free(children);
}

void GtkHost::SetKeepAbove(bool above) { gtk_window_set_keep_above(GTK_WINDOW(window_), above); }

void GtkHost::SetTransientFor(WindowHost* owner) {
  auto* gtk_owner = dynamic_cast<GtkHost*>(owner);
  gtk_window_set_transient_for(GTK_WINDOW(window_), gtk_owner ? GTK_WINDOW(gtk_owner->window_) : nullptr);
}

void GtkHost::SetIconified(bool iconified) {
  iconified_ = iconified;
  if (iconified) {
    gtk_window_iconify(GTK_WINDOW(window_));
  } else {
    gtk_window_deiconify(GTK_WINDOW(window_));
  }
}

void GtkHost::BeginMoveDrag(ui::CPoint client_point) {
  if (!gtk_widget_get_mapped(window_)) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, rect_.left + client_point.x, rect_.top + client_point.y,
                             GDK_CURRENT_TIME);
}

void GtkHost::QueueRepaint() { gtk_widget_queue_draw(area_); }

void GtkHost::QueueRepaintRect(const ui::UiRect& client_rect) {
  gtk_widget_queue_draw_area(area_, client_rect.left, client_rect.top, client_rect.Width(), client_rect.Height());
}

void GtkHost::ShowToolTip(const std::wstring& text, const ui::UiRect& screen_rect) {
  if (!tool_tip_) tool_tip_ = std::make_unique<GtkToolTipWindow>();
  tool_tip_->Show(text, screen_rect);
}

void GtkHost::HideToolTip() {
  if (tool_tip_) tool_tip_->Hide();
}

void GtkHost::PlaceNativeChild(NativeWidget widget, const ui::UiRect& rect, bool visible) {
  GtkWidget* child = GTK_WIDGET(widget);
  if (!child) return;
  if (gtk_widget_get_parent(child) != fixed_) {
    // Put after the drawing area, so it stacks above the kit's painting.
    gtk_fixed_put(GTK_FIXED(fixed_), child, rect.left, rect.top);
    gtk_widget_set_sensitive(child, sensitive_);
  } else {
    gtk_fixed_move(GTK_FIXED(fixed_), child, rect.left, rect.top);
  }
  gtk_widget_set_size_request(child, std::max(0, rect.Width()), std::max(0, rect.Height()));
  if (visible && !rect.IsEmpty()) {
    gtk_widget_show(child);
  } else {
    gtk_widget_hide(child);
  }
}

gboolean GtkHost::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  // The band around the content is translucent: start from nothing, not from the theme's background.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  ui::WindowImplBase& window = Self(self)->kit_window_;
  CairoRenderContext context(cr, window.GetRenderOptions());
  // GTK clips the paint to what was invalidated since the last one; controls outside it are passed over.
  GdkRectangle clip;
  std::optional<ui::UiRect> paint_rect;
  if (gdk_cairo_get_clip_rectangle(cr, &clip)) {
    paint_rect = ui::UiRect{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
  }
  window.PaintWindow(context, paint_rect);
  window.OnHostPainted();
  // Every caret move repaints: the input method learns where the caret went.
  Self(self)->SyncImeCursor();
  return FALSE;  // later handlers (a test counting frames) still see the draw
}

gboolean GtkHost::OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  ui::WindowImplBase& window = Self(self)->kit_window_;
  ui::ModifierKeys::SetHeld(ModifiersOf(event->state));
  if (event->type == GDK_BUTTON_PRESS && !gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
  ui::CPoint at = ClientPoint(event->x, event->y);
  bool press = event->type == GDK_BUTTON_PRESS;
  if (event->button == GDK_BUTTON_PRIMARY) {
    if (event->type == GDK_2BUTTON_PRESS) window.InjectLeftDoubleClick(at);
    else if (press) window.InjectLeftButtonDown(at);
    else if (event->type == GDK_BUTTON_RELEASE) window.InjectLeftButtonUp(at);
  } else if (event->button == GDK_BUTTON_SECONDARY) {
    if (press) window.InjectRightButtonDown(at);
    else if (event->type == GDK_BUTTON_RELEASE) window.InjectRightButtonUp(at);
  }
  return TRUE;
}

gboolean GtkHost::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  ui::ModifierKeys::SetHeld(ModifiersOf(event->state));
  Self(self)->kit_window_.InjectMouseMove(ClientPoint(event->x, event->y));
  return TRUE;
}

gboolean GtkHost::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Crossing into a child widget or a grab is no leaving of the window.
  if (event->detail != GDK_NOTIFY_INFERIOR && event->mode == GDK_CROSSING_NORMAL) {
    Self(self)->kit_window_.InjectMouseLeave();
  }
  return TRUE;
}

gboolean GtkHost::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  GtkHost* host = Self(self);
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP) delta = kWheelNotch;
  else if (event->direction == GDK_SCROLL_DOWN) delta = -kWheelNotch;
  else if (event->direction == GDK_SCROLL_SMOOTH) {
    // Smooth deltas add up to whole notches, the unit the controls scroll by.
    host->wheel_rest_ -= event->delta_y * kWheelNotch;
    delta = static_cast<int>(host->wheel_rest_);
    host->wheel_rest_ -= delta;
  }
  if (delta != 0) host->kit_window_.InjectMouseWheel(ClientPoint(event->x, event->y), delta);
  return TRUE;
}

gboolean GtkHost::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  GtkHost* host = Self(self);
  ui::ModifierKeys::SetHeld(ModifiersOf(event->state));
  std::weak_ptr<char> alive = host->life_;
  // The key composes for the control that has focus now.
  host->HandImeToFocusedControl();
  if (alive.expired()) return TRUE;
  if (gtk_im_context_filter_keypress(host->im_, event)) return TRUE;
  UINT vk = VirtualKeyOf(event->keyval);
  if (!vk) return FALSE;
  host->kit_window_.InjectKeyDown(vk);
  if (!alive.expired()) host->SyncImeCursor();
  return TRUE;
}

// Input methods act on releases too: the end of a composition may be letting go of its modifiers.
gboolean GtkHost::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
  GtkHost* host = Self(self);
  ui::ModifierKeys::SetHeld(ModifiersOf(event->state));
  return gtk_im_context_filter_keypress(host->im_, event);
}

gboolean GtkHost::OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  GtkHost* host = Self(self);
  if (event->in) {
    gtk_im_context_focus_in(host->im_);
  } else {
    gtk_im_context_focus_out(host->im_);
    gtk_im_context_reset(host->im_);
  }
  host->kit_window_.InjectFocus(event->in != 0);
  return FALSE;
}

gboolean GtkHost::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window manager's close is the kit's: the form may still refuse it in OnClose.
  PostMessage(Self(self)->kit_window_.GetHWND(), WM_CLOSE, IDCLOSE, 0);
  return TRUE;
}

gboolean GtkHost::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  GtkHost* host = Self(self);
  host->rect_ = {event->x, event->y, event->x + host->rect_.Width(), event->y + host->rect_.Height()};
  // Pop-ups and tooltips are placed from the window's position, which the window manager may have changed.
  host->kit_window_.OnHostMoved({event->x, event->y});
  return FALSE;
}

namespace {
struct PendingActivation {
  std::weak_ptr<char> alive;
  GtkHost* host;
};
}  // namespace

// GTK may report a window's activation late, after a pop-up that it opened has already taken the keyboard; taking
// the foreground then would close that pop-up at once. So look again once the focus events already queued have been
// handled, and hand the foreground over only if this window is still the active one.
void GtkHost::OnActive(GObject*, GParamSpec*, gpointer self) {
  GtkHost* host = Self(self);
  if (!gtk_window_is_active(GTK_WINDOW(host->window_)) || host->activation_pending_) return;
  host->activation_pending_ = true;
  auto pending = std::make_unique<PendingActivation>(PendingActivation{host->life_, host});
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &GtkHost::TakeForegroundIfStillActive, pending.release(),
                  [](gpointer p) { std::unique_ptr<PendingActivation>(static_cast<PendingActivation*>(p)); });
}

gboolean GtkHost::TakeForegroundIfStillActive(gpointer data) {
  auto* pending = static_cast<PendingActivation*>(data);
  if (pending->alive.expired()) return G_SOURCE_REMOVE;
  GtkHost* host = pending->host;
  host->activation_pending_ = false;
  // A window the kit hid meanwhile stays hidden: taking the foreground would bring it back.
  if (!host->kit_window_.IsShownOrBeingShown()) return G_SOURCE_REMOVE;
  if (gtk_window_is_active(GTK_WINDOW(host->window_)) && ui::GetForegroundWindow() != host->kit_window_.GetHWND()) {
    ui::SetForegroundWindow(host->kit_window_.GetHWND());
  }
  return G_SOURCE_REMOVE;
}

void GtkHost::OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
  GtkHost* host = Self(self);
  const std::wstring committed = platform::text::Utf8ToWide(text ? text : "");
  std::weak_ptr<char> alive = host->life_;
  // Composed in a control focus has since left: the text is that control's, not the newly focused one's.
  if (ui::TextInputClient* composer = host->ImeClientLeftBehind()) {
    if (host->kit_window_.IsInputEnabled()) composer->CommitText(committed);
  } else {
    host->kit_window_.DeliverImeCommit(committed);
  }
  if (!alive.expired()) host->SyncImeCursor();
}

ui::TextInputClient* GtkHost::FocusedTextInput() const {
  return dynamic_cast<ui::TextInputClient*>(kit_window_.GetFocusedControl());
}

bool GtkHost::ImeClientIsFocused() const {
  const ui::Control* focused = kit_window_.GetFocusedControl();
  return ime_client_.Raw() == focused && ime_client_.Get(&kit_window_) == focused;
}

ui::TextInputClient* GtkHost::ImeClientLeftBehind() const {
  if (ImeClientIsFocused()) return nullptr;
  return dynamic_cast<ui::TextInputClient*>(ime_client_.Get(&kit_window_));
}

void GtkHost::HandImeToFocusedControl() {
  if (ImeClientIsFocused()) return;
  ime_cursor_.reset();
  std::weak_ptr<char> alive = life_;
  // A reset may commit what was composed; it lands in the control it was composed in (OnCommit).
  if (ime_client_.Raw()) gtk_im_context_reset(im_);
  if (alive.expired()) return;
  ime_client_ = ui::ControlRef(kit_window_.GetFocusedControl());
}

namespace {
struct PendingImeHandOver {
  std::weak_ptr<char> alive;
  GtkHost* host;
};
}  // namespace

void GtkHost::HandImeOverLater() {
  if (ime_hand_over_pending_) return;
  ime_hand_over_pending_ = true;
  auto pending = std::make_unique<PendingImeHandOver>(PendingImeHandOver{life_, this});
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &GtkHost::HandImeOverIfStillPending, pending.release(),
                  [](gpointer p) { std::unique_ptr<PendingImeHandOver>(static_cast<PendingImeHandOver*>(p)); });
}

gboolean GtkHost::HandImeOverIfStillPending(gpointer data) {
  auto* pending = static_cast<PendingImeHandOver*>(data);
  if (pending->alive.expired()) return G_SOURCE_REMOVE;
  GtkHost* host = pending->host;
  host->ime_hand_over_pending_ = false;
  host->HandImeToFocusedControl();
  if (!pending->alive.expired()) host->SyncImeCursor();
  return G_SOURCE_REMOVE;
}

// The drawing area covers the window from (0,0), so client pixels are the area's coordinates. Called from paints
// too (every caret move repaints), so a focus change found here is handed over afterwards, outside the paint.
void GtkHost::SyncImeCursor() {
  if (!ImeClientIsFocused()) {
    HandImeOverLater();
    return;
  }
  ui::TextInputClient* client = FocusedTextInput();
  if (!client) return;
  const ui::UiRect caret = client->GetCaretRect();
  if (ime_cursor_ == caret) return;
  ime_cursor_ = caret;
  GdkRectangle area{caret.left, caret.top, std::max(1, caret.Width()), std::max(1, caret.Height())};
  gtk_im_context_set_cursor_location(im_, &area);
}

gboolean GtkHost::OnRetrieveSurrounding(GtkIMContext* im, gpointer self) {
  ui::TextInputClient* client = Self(self)->FocusedTextInput();
  if (!client) return FALSE;
  ui::TextInputClient::Surrounding around = client->GetSurroundingText();
  around.cursor = std::min(around.cursor, around.text.size());
  // GTK counts the cursor in bytes of the UTF-8 text.
  const std::string before = platform::text::WideToUtf8(std::wstring_view(around.text).substr(0, around.cursor));
  const std::string utf8 = platform::text::WideToUtf8(around.text);
  gtk_im_context_set_surrounding(im, utf8.data(), static_cast<gint>(utf8.size()), static_cast<gint>(before.size()));
  return TRUE;
}

gboolean GtkHost::OnDeleteSurrounding(GtkIMContext*, gint offset, gint n_chars, gpointer self) {
  GtkHost* host = Self(self);
  ui::TextInputClient* client = host->FocusedTextInput();
  if (!client) return FALSE;
  std::weak_ptr<char> alive = host->life_;
  const bool done = client->DeleteSurrounding(offset, n_chars);
  if (done && !alive.expired()) host->SyncImeCursor();
  return done ? TRUE : FALSE;
}

void GtkHost::SetPointerGrab(bool grab) {
  std::erase(GrabWanters(), this);
  if (grab) GrabWanters().push_back(this);
  HandOverPointerGrab();
}

bool GtkHost::CanTakePointerGrab() const {
  if (!gtk_widget_get_mapped(area_)) return false;
  GdkWindow* target = gtk_widget_get_window(area_);
  return target && gdk_window_is_viewable(target);
}

// Not owner-events: presses on the program's other windows come to the holder too, so the window below never sees
// the press that dismisses a pop-up. A window not yet viewable is grabbed once its map arrives. Grabbing for a host
// replaces whatever grab another host of the process held.
void GtkHost::HandOverPointerGrab() {
  GtkHost* next = nullptr;
  for (auto it = GrabWanters().rbegin(); it != GrabWanters().rend() && !next; ++it) {
    if ((*it)->CanTakePointerGrab()) next = *it;
  }
  GtkHost*& holder = GrabHolder();
  if (next == holder) return;
  if (!next) {
    UngrabSeatOf(holder->area_);
    holder = nullptr;
    return;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(next->area_));
  if (seat && gdk_seat_grab(seat, gtk_widget_get_window(next->area_), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE,
                            nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS) {
    holder = next;
  }
}

// Another window took the pointer: a grab this host held is gone and must not be released later; a press held
// on the window (its implicit grab) will see its release go elsewhere, so it ends here, with no click.
gboolean GtkHost::OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
  if (GrabHolder() == Self(self)) GrabHolder() = nullptr;
  Self(self)->kit_window_.InjectLeftButtonLost();
  return FALSE;
}

gboolean GtkHost::OnMapEvent(GtkWidget*, GdkEvent*, gpointer) {
  HandOverPointerGrab();
  return FALSE;
}

void GtkHost::OnPreedit(GtkIMContext* im, gpointer self) {
  gchar* preedit = nullptr;
  gtk_im_context_get_preedit_string(im, &preedit, nullptr, nullptr);
  std::wstring text = platform::text::Utf8ToWide(preedit ? preedit : "");
  g_free(preedit);
  // A composition of a control focus has left shows nowhere: not in the newly focused one.
  if (Self(self)->ImeClientLeftBehind()) return;
  Self(self)->kit_window_.DeliverImePreedit(text);
}

}  // namespace kit
