#pragma once
// ui::Window: the owner of one control tree and the place where input becomes control events. This is the
// window's core without any host: the skin's <Window> attributes (content size, caption strip, shadow band), the
// lazily arranged tree, focus, hover, pointer capture, hit testing, and the HandleMessage entry through which a
// host (GTK or headless) delivers Win32-shaped input messages. A form overrides HandleMessage, consumes what it
// wants and passes the rest to this base, whose default turns input into control events.
//
// Coordinates are client physical pixels; the content (the root's rect) sits inside the shadow band.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/nbase/callback.h"
#include "kit/ui/box.h"
#include "kit/ui/control_ref.h"
#include "kit/ui/skin_builder.h"
#include "kit/win_defs.h"

namespace ui {

// Win32 packing of a client point into LPARAM: x in the low 16 bits, y in the high 16 bits, both signed.
inline LPARAM PointToLParam(CPoint p) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y)) << 16) |
                             static_cast<std::uint16_t>(p.x));
}
inline CPoint PointFromLParam(LPARAM l) {
  return {static_cast<std::int16_t>(l & 0xffff), static_cast<std::int16_t>((l >> 16) & 0xffff)};
}

inline constexpr WPARAM kHitCaption = 2;    // WM_NCLBUTTONDOWN's wParam for the caption strip (HTCAPTION)
inline constexpr UINT kCloseByFrameButton = 8;  // the code `closebtn` closes with (IDCLOSE)

class Window : public nbase::SupportWeakCallback {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Builds the skin text (see SkinBuilder) and makes its root this window's tree; a skin that gives nothing usable
  // leaves an empty root. Arranges at once.
  void LoadSkin(std::string_view xml_utf8, const CreateControlCallback& create = nullptr);
  void SetSkin(SkinDocument skin);
  Box* GetRoot() const { return root_.get(); }
  // First control of that name in document order, the root included; nullptr when none.
  Control* FindControl(const std::wstring& name) const;

  // Content size (physical pixels) and the band of the shadow around it.
  UiSize GetContentSize() const { return content_size_; }
  void Resize(int width, int height, bool need_dpi_scale = true);
  UiMargin GetShadowCorner() const;
  bool IsShadowAttached() const { return shadow_attached_; }
  void SetShadowAttached(bool attached);
  // The skin's picture for the band (`shadowimage`, an image descriptor); empty when the kit's gradient is meant.
  const std::wstring& GetShadowImage() const { return attributes_.shadow_image; }
  UiSize GetOuterSize() const;
  UiRect GetContentRect() const;
  UiRect GetCaptionRect() const;
  // The ellipse of the content rect's corners (skin's `roundcorner`, physical pixels); {0,0} is square.
  UiSize GetRoundCorner() const { return attributes_.round_corner; }
  // The outer size the window would take if sized by its root (pop-ups placed at an anchor): per axis a fixed root
  // length is taken as is, auto is the root's estimate, stretch is the current content size; each capped by
  // `available` (content pixels), then the shadow band is added.
  UiSize EstimateOuterSize(UiSize available);

  // Layout runs lazily: after the skin is set, on ArrangeNow (the whole tree), and before painting and input
  // (ArrangeIfNeeded). GetPos() of a control gives its rect of the last arrange.
  void ArrangeNow();
  // Lays out what changed since the last arrange: the whole tree after RequestArrange, else the boxes asked for
  // with RequestArrangeInside, each where it stands.
  void ArrangeIfNeeded();
  // Controls moved without an arrange (scrolled content): what the window places itself follows them.
  void ContentMoved() { OnArranged(); }
  // Sizes, visibility or content changed: the next paint arranges first, and a hosted window gets that paint.
  void RequestArrange() {
    if (needs_arrange_) return;
    needs_arrange_ = true;
    boxes_to_arrange_.clear();
    Invalidate({});
  }
  // Only the inside of `box` (a box of this window) changed, `scope` of it, and its own rect stays: the next
  // arrange lays out that much again, and the box's place is painted again.
  void RequestArrangeInside(Box* box, ArrangeScope scope);
  bool NeedsArrange() const { return needs_arrange_ || !boxes_to_arrange_.empty(); }
  bool NeedsWholeArrange() const { return needs_arrange_; }
  // `rect` (client coordinates) needs painting again; an empty rect stands for the whole window.
  void Invalidate(const UiRect& rect) {
    needs_paint_ = true;
    OnInvalidated(rect);
  }

  Control* GetFocusedControl() const { return focused_.Get(this); }
  // Kill-focus on the old control, then set-focus on the new one; nothing when it is already focused.
  void SetFocusedControl(Control* control);

  // The deepest visible control under `point` that takes the pointer (see the hit rules in window.cpp).
  Control* FindControlAt(CPoint point) const;
  Control* GetHoverControl() const;
  CPoint GetLastMousePos() const { return last_mouse_; }

  // Input as a host delivers it. Each turns into the Win32 message(s) and goes through HandleMessage; a window
  // whose input is disabled ignores them all.
  void InjectMouseMove(CPoint point);
  void InjectMouseLeave();
  void InjectLeftButtonDown(CPoint point);
  void InjectLeftButtonUp(CPoint point);
  // The left button is up, but its release went to another window (one that took the pointer meanwhile): the
  // control that had the press hears its button-up, with no click. Nothing when no press is held.
  void InjectLeftButtonLost();
  void InjectLeftDoubleClick(CPoint point);
  void InjectRightButtonDown(CPoint point);
  void InjectRightButtonUp(CPoint point);
  void InjectMouseWheel(CPoint point, int delta);
  void InjectKeyDown(UINT virtual_key);
  void InjectChar(wchar_t ch);
  void InjectFocus(bool gained);
  // Whether the window has the keyboard: true until a WM_KILLFOCUS reaches the base handler, again after a
  // WM_SETFOCUS. The focused edit shows its caret only while it does.
  bool HasKeyboard() const { return has_keyboard_; }
  void EnableInput(bool enabled) { input_enabled_ = enabled; }
  bool IsInputEnabled() const { return input_enabled_; }

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // A control's tooltip text near a client point, and its end; a hosted window puts up a pop-up for it.
  virtual void ShowToolTip(const std::wstring& /*text*/, CPoint /*client_point*/) {}
  virtual void HideToolTip() {}

  // What the frame buttons ask for. This core records the requests; the window life cycle acts on them.
  virtual void Close(UINT code = 1);
  virtual void Minimize() { ++minimize_requests_; }
  virtual void Maximize() { ++maximize_requests_; }
  virtual void Restore() { ++restore_requests_; }
  int GetCloseRequests() const { return close_requests_; }
  UINT GetLastCloseCode() const { return last_close_code_; }
  int GetMinimizeRequests() const { return minimize_requests_; }
  // Left presses on the caption strip that nothing consumed: the host starts a window move for each.
  int GetCaptionDragRequests() const { return caption_drags_; }

  // While an event is being dispatched, detached controls wait here and are deleted when the outermost dispatch
  // ends; outside a dispatch they are deleted at once.
  class DispatchScope {
   public:
    explicit DispatchScope(Window* window);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    Window* window_;
    std::weak_ptr<nbase::WeakFlag> alive_;
  };
  void DeleteAfterDispatch(std::unique_ptr<Control> control);
  bool IsDispatching() const { return dispatch_depth_ > 0; }

  // Sees each control event of this window as it is dispatched, before its handlers run (tests record them).
  using EventObserver = std::function<void(const EventArgs&)>;
  void SetEventObserver(EventObserver observer) { event_observer_ = std::move(observer); }
  const EventObserver& GetEventObserver() const { return event_observer_; }
  void ObserveEvent(const EventArgs& event) const {
    if (event_observer_) event_observer_(event);
  }
  // Sees each arrange once it is done: the root after a whole one, each box laid out where it stands otherwise.
  using ArrangeObserver = std::function<void(const Box&)>;
  void SetArrangeObserver(ArrangeObserver observer) { arrange_observer_ = std::move(observer); }

 protected:
  // After every arrange: a hosted window places what it does not paint itself (native children) here.
  virtual void OnArranged() {}
  // Something changed how the window looks: a hosted window asks its host for a repaint.
  virtual void OnInvalidated(const UiRect& /*rect*/) {}
  // The pointer is at a client point for the input being delivered (also while input is disabled).
  virtual void OnPointerInput(CPoint /*client_point*/) {}

 private:
  void UpdateHover(Control* target);
  void ClearHover();
  bool IsInteractiveChain(const Control* target) const;
  void OnLeftButtonDown(CPoint point);
  void OnLeftButtonUp(CPoint point);
  void RunFrameButton(const std::wstring& name);

  std::unique_ptr<Box> root_;
  WindowAttributes attributes_;
  UiSize content_size_;
  bool shadow_attached_ = true;
  bool needs_arrange_ = true;
  // Boxes to lay out where they stand, each once with the most it needs, while no whole arrange is due.
  std::vector<std::pair<ControlRef, ArrangeScope>> boxes_to_arrange_;
  bool needs_paint_ = true;
  bool input_enabled_ = true;
  bool has_keyboard_ = true;

  ControlRef focused_;
  ControlRef captured_;
  std::vector<ControlRef> hover_chain_;  // deepest first
  CPoint last_mouse_;

  int dispatch_depth_ = 0;
  std::vector<std::unique_ptr<Control>> graveyard_;

  int close_requests_ = 0;
  UINT last_close_code_ = 0;
  int minimize_requests_ = 0;
  int maximize_requests_ = 0;
  int restore_requests_ = 0;
  int caption_drags_ = 0;
  EventObserver event_observer_;
  ArrangeObserver arrange_observer_;
};

}  // namespace ui
