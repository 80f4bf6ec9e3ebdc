/*
 * A pop-up GTK window that paints tooltip text with the kit's own Cairo render context. The
 * constructor makes a non-resizable, non-focusable popup with the tooltip type hint and routes its
 * draw signal to OnDraw with this object as data. Show stores the text, sizes and places the
 * window at the given screen rect, and queues a repaint. OnDraw fills the background, draws a
 * border and wraps the text inside ToolTipLayout's padding at DpiManager's current scale. The
 * destructor disconnects the handler before destroying the widget.
 */
#include "kit/windows/gtk_tool_tip_window.h"

#include <algorithm>

#include "kit/render/cairo_render_context.h"
#include "kit/ui/dpi_manager.h"
#include "kit/windows/tool_tip_layout.h"

namespace kit {
namespace {

constexpr ui::Color kBackground{0xfffffff8};
constexpr ui::Color kBorder{0xff9aa4b0};
constexpr ui::Color kText{0xff333333};

}  // namespace

GtkToolTipWindow::GtkToolTipWindow() {
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_TOOLTIP);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(window_, "draw", G_CALLBACK(OnDraw), this);
}

GtkToolTipWindow::~GtkToolTipWindow() {
  // Disconnecting first means no draw signal can reach OnDraw with a destroyed object as its data.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void GtkToolTipWindow::Show(const std::wstring& text, const ui::UiRect& screen_rect) {
  text_ = text;
  // Both the minimum and the current size follow the rect, each at least 1 px, so an empty or
  // inverted rect still gives a valid window.
  gtk_widget_set_size_request(window_, std::max(1, screen_rect.Width()), std::max(1, screen_rect.Height()));
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, screen_rect.Width()), std::max(1, screen_rect.Height()));
  gtk_window_move(GTK_WINDOW(window_), screen_rect.left, screen_rect.top);
  gtk_widget_show(window_);
  // Repaints even when the window was already shown and its size is unchanged, since only the text
  // may differ.
  gtk_widget_queue_draw(window_);
}

void GtkToolTipWindow::Hide() { gtk_widget_hide(window_); }

gboolean GtkToolTipWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* tip = static_cast<GtkToolTipWindow*>(self);
  // Paints in the widget's own coordinates from its allocated size, not from the screen rect
  // passed to Show.
  ui::UiRect all{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  RenderOptions options;
  options.dpi_percent = ui::DpiManager::GetScale();
  CairoRenderContext context(cr, options);
  context.FillRect(all, kBackground);
  context.DrawRect(all, 1, kBorder);
  int pad = ToolTipLayout::Padding();
  // With a 100x30 window and padding 4 the text gets 4,4 to 96,26.
  ui::UiRect text_rect{all.left + pad, all.top + pad, all.right - pad, all.bottom - pad};
  context.DrawText(tip->text_, text_rect, ToolTipLayout::Font(), kText, ui::kTextWordWrap);
  // TRUE ends the draw signal, so no other handler paints over the tooltip.
  return TRUE;
}

}  // namespace kit
