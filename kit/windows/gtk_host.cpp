#include "kit/windows/gtk_host.h"

#include <algorithm>
#include <cmath>

#include "kit/messages/window_messages.h"
#include "kit/render/cairo_render_context.h"
#include "kit/windows/gtk_host_factory.h"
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
    default: return 0;
  }
}

GdkWindowTypeHint TypeHintOf(const HostWindowOptions& options) {
  if (options.ex_style & WS_EX_TOOLWINDOW) return GDK_WINDOW_TYPE_HINT_UTILITY;
  if (options.style & WS_POPUP) return GDK_WINDOW_TYPE_HINT_DIALOG;
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

class GtkHostFactory : public WindowHostFactory {
 public:
  std::unique_ptr<WindowHost> CreateHost(ui::WindowImplBase& window, const HostWindowOptions& options) override {
    return std::make_unique<GtkHost>(window, options);
  }
};

}  // namespace

std::shared_ptr<WindowHostFactory> MakeGtkHostFactory() { return std::make_shared<GtkHostFactory>(); }

GtkHost::GtkHost(ui::WindowImplBase& window, const HostWindowOptions& options) : kit_window_(window) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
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

  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(OnActive), this);

  im_ = gtk_im_multicontext_new();
  g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnPreedit), this);
  gtk_widget_realize(area_);
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(area_));
}

GtkHost::~GtkHost() {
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
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, rect.Width()), std::max(1, rect.Height()));
  gtk_window_move(GTK_WINDOW(window_), rect.left, rect.top);
}

void GtkHost::SetMapped(bool mapped) {
  if (mapped) {
    gtk_widget_show_all(window_);
  } else {
    gtk_widget_hide(window_);
  }
}

void GtkHost::Present() {
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(area_);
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
  window.PaintWindow(context);
  return FALSE;  // later handlers (a test counting frames) still see the draw
}

gboolean GtkHost::OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  ui::WindowImplBase& window = Self(self)->kit_window_;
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
  if (gtk_im_context_filter_keypress(host->im_, event)) return TRUE;
  if (UINT vk = VirtualKeyOf(event->keyval)) {
    host->kit_window_.InjectKeyDown(vk);
    return TRUE;
  }
  return FALSE;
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
  return FALSE;
}

void GtkHost::OnActive(GObject*, GParamSpec*, gpointer self) {
  GtkHost* host = Self(self);
  if (gtk_window_is_active(GTK_WINDOW(host->window_)) && ui::GetForegroundWindow() != host->kit_window_.GetHWND()) {
    ui::SetForegroundWindow(host->kit_window_.GetHWND());
  }
}

void GtkHost::OnCommit(GtkIMContext*, const gchar* text, gpointer self) {
  Self(self)->kit_window_.DeliverImeCommit(platform::text::Utf8ToWide(text ? text : ""));
}

void GtkHost::OnPreedit(GtkIMContext* im, gpointer self) {
  gchar* preedit = nullptr;
  gtk_im_context_get_preedit_string(im, &preedit, nullptr, nullptr);
  std::wstring text = platform::text::Utf8ToWide(preedit ? preedit : "");
  g_free(preedit);
  Self(self)->kit_window_.DeliverImePreedit(text);
}

}  // namespace kit
