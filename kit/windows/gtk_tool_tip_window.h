#pragma once
// Inside the kit only: the small pop-up a GTK-hosted window shows its tooltips in. An override-redirect X window
// (no window manager places or decorates it) painted by the kit's own render context, so its text takes the same
// CJK-capable font as the window's controls. It never takes the pointer or focus.

#include <gtk/gtk.h>

#include <string>

#include "kit/render/ui_types.h"

namespace kit {

class GtkToolTipWindow {
 public:
  GtkToolTipWindow();
  ~GtkToolTipWindow();
  GtkToolTipWindow(const GtkToolTipWindow&) = delete;
  GtkToolTipWindow& operator=(const GtkToolTipWindow&) = delete;

  void Show(const std::wstring& text, const ui::UiRect& screen_rect);
  void Hide();
  bool IsShown() const { return gtk_widget_get_visible(window_); }
  const std::wstring& GetText() const { return text_; }
  GtkWidget* toplevel() const { return window_; }

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWidget* window_ = nullptr;
  std::wstring text_;
};

}  // namespace kit
