#pragma once
// Inside the kit only: the GTK host of one window (see gtk_host_factory.h). Widgets: GtkWindow → GtkFixed →
// GtkDrawingArea covering the window. The drawing area takes the pointer, keys and focus; one input-method
// context per window feeds the focused rich edit.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "kit/ui/control_ref.h"
#include "kit/windows/gtk_tool_tip_window.h"
#include "kit/windows/window_host.h"

namespace ui {
class Control;
class TextInputClient;
}  // namespace ui

namespace kit {

class GtkHost : public WindowHost {
 public:
  GtkHost(ui::WindowImplBase& window, const HostWindowOptions& options);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  void SetOuterRect(const ui::UiRect& rect) override;
  ui::UiRect GetOuterRect() const override { return rect_; }
  void SetMapped(bool mapped) override;
  bool IsMapped() const override { return gtk_widget_get_mapped(window_); }
  void Present() override;
  void SetTitle(const std::wstring& title) override;
  void SetIcon(const ui::Bitmap& picture) override;
  void SetSensitive(bool sensitive) override;
  void SetKeepAbove(bool above) override;
  void SetTransientFor(WindowHost* owner) override;
  void SetIconified(bool iconified) override;
  bool IsIconified() const override { return iconified_; }
  void BeginMoveDrag(ui::CPoint client_point) override;
  void QueueRepaint() override;
  void QueueRepaintRect(const ui::UiRect& client_rect) override;
  void PlaceNativeChild(NativeWidget widget, const ui::UiRect& rect, bool visible) override;
  void ShowToolTip(const std::wstring& text, const ui::UiRect& screen_rect) override;
  void HideToolTip() override;
  // The tooltip pop-up once one was asked for; null before.
  GtkToolTipWindow* tool_tip() const { return tool_tip_.get(); }
  void SetPointerGrab(bool grab) override;

  GtkWidget* toplevel() const { return window_; }
  GtkWidget* drawing_area() const { return area_; }
  GtkIMContext* im_context() const { return im_; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void OnActive(GObject*, GParamSpec*, gpointer self);
  static gboolean TakeForegroundIfStillActive(gpointer pending);
  static void OnCommit(GtkIMContext*, const gchar* text, gpointer self);
  static void OnPreedit(GtkIMContext*, gpointer self);
  static gboolean OnRetrieveSurrounding(GtkIMContext* im, gpointer self);
  static gboolean OnDeleteSurrounding(GtkIMContext*, gint offset, gint n_chars, gpointer self);
  // The input method's side of the focused text control: where its caret is, reset when focus moves on.
  ui::TextInputClient* FocusedTextInput() const;
  void SyncImeCursor();
  // Whether the control the input method composes for is (still) the focused one.
  bool ImeClientIsFocused() const;
  // The control the input method composed for while it lives but focus has left it; null otherwise.
  ui::TextInputClient* ImeClientLeftBehind() const;
  // Ends what the input method composed for the control it had (reset: it may commit there) and gives it the
  // focused control. Never while painting: a reset may deliver text and run the control's handlers.
  void HandImeToFocusedControl();
  void HandImeOverLater();
  static gboolean HandImeOverIfStillPending(gpointer pending);
  static gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer self);
  // The seat has one pointer grab for the whole process: it goes to the newest host that wants one and can take
  // it, and is released only when none can. A host giving it up never takes it from a newer one.
  static void HandOverPointerGrab();
  bool CanTakePointerGrab() const;
  static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self);
  static void OnCompositedChanged(GdkScreen*, gpointer self);

  // Where the screen cannot show the shadow band translucent, the window's X shape keeps only the content rect.
  void UpdateShape();

  ui::WindowImplBase& kit_window_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  // The control the input method composes for: a weak reference, so a new control at a freed one's address is
  // still a different control.
  ui::ControlRef ime_client_;
  bool ime_hand_over_pending_ = false;
  std::optional<ui::UiRect> ime_cursor_;
  // Expires with the host: input delivered to the window may close it, and the host with it.
  std::shared_ptr<char> life_ = std::make_shared<char>();
  ui::UiRect rect_;
  bool iconified_ = false;
  bool sensitive_ = true;
  double wheel_rest_ = 0;
  std::unique_ptr<GtkToolTipWindow> tool_tip_;
  bool activation_pending_ = false;
};

}  // namespace kit
