#pragma once
// ui::Control: the base of every element of a window's tree. It keeps what the skins' common attributes say (size
// request, margins, alignment, visibility, colours, pictures, hit-test flags), the rect of its last arrange, and its
// own event handlers. Rects are physical pixels of the window's client area; numbers given in design units are
// scaled once when parsed or set.
//
// Layout: a control asks for a Length per axis (fixed, auto = its estimate, stretch = what the
// parent gives). GetPos() is the rect of the last arrange; changes only mark the window for the next one.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/nbase/callback.h"
#include "kit/nbase/clock.h"
#include "kit/render/render_context.h"
#include "kit/ui/event_args.h"
#include "kit/ui/layout_types.h"

namespace ui {

class Box;
class Window;

// Whether fades ramp their opacity. kAuto ramps except while the test clock runs, so windows painted in tests show
// their end state at once.
enum class AnimationMode { kAuto, kOn, kOff };

class Control : public nbase::SupportWeakCallback {
 public:
  static constexpr std::chrono::milliseconds kFadeDuration{150};
  static void SetAnimationMode(AnimationMode mode);
  static bool AnimationsRun();

  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::wstring GetType() const { return L"Control"; }

  const std::wstring& GetName() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }

  // The generic setter the skin builder uses: same parsers as the XML. Unknown names and unreadable values are
  // traced and leave the control as it was.
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  // Applies the attributes of each named global class, left to right; unknown classes are traced and skipped.
  void SetClass(const std::wstring& classes);
  const std::wstring& GetClass() const { return class_; }

  bool IsVisible() const { return visible_; }
  // Own flag and every ancestor's.
  bool IsEffectivelyVisible() const;
  virtual void SetVisible(bool visible);
  // The visible state changes at once for layout and hit testing; only the painting follows over kFadeDuration
  // (a hidden control fades out over the place it had).
  void SetFadeVisible(bool visible);
  bool IsFading() const { return fade_start_.has_value(); }
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  int GetAlpha() const { return alpha_; }
  void SetAlpha(int alpha);
  bool IsMouseEnabled() const { return mouse_; }
  void SetMouseEnabled(bool enabled) { mouse_ = enabled; }
  bool IsKeyboardEnabled() const { return keyboard_; }
  void SetKeyboardEnabled(bool enabled) { keyboard_ = enabled; }

  Color GetBkColor() const { return bkcolor_; }
  void SetBkColor(const std::wstring& colour);
  const std::wstring& GetBkImage() const { return bkimage_; }
  // An animated picture plays from its first frame once painted; another picture (or none) stops it.
  void SetBkImage(const std::wstring& descriptor);
  // The ellipse of the rect's corners (`borderround`); {0,0} is square.
  UiSize GetBorderRound() const { return borderround_; }

  Length GetWidth() const { return width_; }
  Length GetHeight() const { return height_; }
  void SetWidth(Length width);
  void SetHeight(Length height);
  // need_dpi_scale=false takes physical pixels (numbers the caller computed from arranged rects).
  void SetFixedWidth(int width, bool need_dpi_scale = true);
  void SetFixedHeight(int height, bool need_dpi_scale = true);
  // The fixed length in physical pixels, or -1 when the axis is auto or stretch.
  int GetFixedWidth() const { return width_.kind == LengthKind::kFixed ? width_.value : -1; }
  int GetFixedHeight() const { return height_.kind == LengthKind::kFixed ? height_.value : -1; }
  int ClampWidth(int width) const;
  int ClampHeight(int height) const;

  const UiMargin& GetMargin() const { return margin_; }
  void SetMargin(const UiMargin& margin, bool need_dpi_scale = true);
  HorAlign GetHorAlign() const { return halign_; }
  VerAlign GetVerAlign() const { return valign_; }
  bool IsFloat() const { return float_; }
  void SetFloat(bool is_float);

  // Where the control is now: the rect of its last arrange, moved by any scrolling of the boxes around it since.
  UiRect GetPos() const;
  // Places the control and arranges what it holds. Called by the parent's layout.
  virtual void SetPos(const UiRect& rect);
  // For a float child of the root: lands the control on `client_rect` (fixed size, left/top margins).
  void SetFloatPos(const UiRect& client_rect);

  // What the control would like to be when auto on both axes, given the space available (physical pixels).
  virtual UiSize EstimateSize(UiSize available);
  // The size the control asks for: fixed axes as fixed, the others (auto and stretch alike) as estimated.
  UiSize DesiredSize(UiSize available);

  const std::wstring& GetToolTipText() const { return tooltip_; }
  // Shown near the pointer after it rests on the control for ToolTipTracker::kShowDelay.
  void SetToolTipText(std::wstring text) { tooltip_ = std::move(text); }
  const std::wstring& GetDataID() const { return data_id_; }
  void SetDataID(std::wstring id) { data_id_ = std::move(id); }
  CursorType GetCursorType() const { return cursor_; }
  void SetCursorType(CursorType cursor) { cursor_ = cursor; }

  void SetFocus();
  bool IsFocused() const;
  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }
  // Paints the control's place again: the part of it its boxes show.
  void Invalidate();

  Window* GetWindow() const { return window_; }
  Box* GetParent() const { return parent_; }

  void Attach(EventType type, EventCallback callback);
  void AttachClick(EventCallback cb) { Attach(kEventClick, std::move(cb)); }
  void AttachSelect(EventCallback cb) { Attach(kEventSelect, std::move(cb)); }
  void AttachUnSelect(EventCallback cb) { Attach(kEventUnSelect, std::move(cb)); }
  void AttachTextChange(EventCallback cb) { Attach(kEventTextChange, std::move(cb)); }
  void AttachSetFocus(EventCallback cb) { Attach(kEventSetFocus, std::move(cb)); }
  void AttachKillFocus(EventCallback cb) { Attach(kEventKillFocus, std::move(cb)); }
  void AttachReturn(EventCallback cb) { Attach(kEventReturn, std::move(cb)); }
  void AttachDoubleClick(EventCallback cb) { Attach(kEventMouseDoubleClick, std::move(cb)); }

  // Makes an event with this control as sender and runs it through HandleEvent.
  void FireEvent(EventType type, WPARAM wParam = 0, LPARAM lParam = 0);
  // The event entry: the base keeps hover/pushed state, then runs the handlers and bubbles. An override may drop
  // an event or act on it and then call the base.
  virtual void HandleEvent(EventArgs& event);

  // A user click released over the control: buttons raise their click, options change state first.
  virtual void Activate() {}
  // Presses on interactive controls never start a window drag from the caption strip.
  virtual bool IsInteractive() const { return false; }

  virtual void Paint(IRenderContext* context, const UiRect& paint_rect);

  // Tree plumbing used by boxes and the window.
  void SetParent(Box* parent) { parent_ = parent; }
  virtual void SetWindow(Window* window) { window_ = window; }

 protected:
  // How far the boxes around the control scrolled it since they last laid it out (see Box::ScrollShiftOf).
  int AncestorScrollShift() const;
  // Marks the window for a new arrange (sizes, visibility, content of auto-sized controls changed).
  void NeedArrange();
  // The control's estimate changed along `changed`: the same room asked of it gives another size on those axes.
  // Only the boxes that use that estimate are laid out again, at the next arrange; nothing when none does.
  void EstimateChanged(Axes changed);
  // Runs the own handlers, then (for bubbling types) each ancestor's bubbled handlers; stops at a false result or
  // when a handler destroyed or detached the control the walk stands on.
  void DispatchEvent(const EventArgs& event);
  bool RunOwnHandlers(const EventArgs& event);

  void PaintBkColor(IRenderContext* context);
  void PaintBkImage(IRenderContext* context);
  void PaintBorder(IRenderContext* context);
  virtual void PaintStatusImage(IRenderContext*) {}
  virtual void PaintText(IRenderContext*) {}
  virtual void PaintChildren(IRenderContext*, const UiRect&) {}

  // Text of a trace about this control ("Label 'soft_name'").
  std::wstring Describe() const;
  void TraceBadValue(const std::wstring& name, const std::wstring& value) const;

 private:
  bool ApplyCommonAttribute(const std::wstring& name, const std::wstring& value);
  // After the width or height request changed.
  void SizeRequestChanged();
  // The fade's opacity now (0..255), or nullopt when no fade runs; ends the fade when its time is up.
  std::optional<int> CurrentFadeAlpha();
  void ScheduleFadeFrame();
  // An animated background picture shows its frames in turn, each for its own delay, on a timer started by the
  // first paint that finds more than one frame; hiding the control or giving it another picture stops the timer.
  void StartBkImageAnimation(IRenderContext* context);
  void StopBkImageAnimation();
  void ScheduleBkImageFrame();

  std::wstring name_;
  std::wstring class_;
  std::wstring tooltip_;
  std::wstring data_id_;
  std::wstring bkimage_;
  int bkimage_frame_ = 0;
  bool bkimage_checked_ = false;  // the picture's frames were looked at since it was set or last shown
  std::vector<int> bkimage_delays_ms_;
  std::shared_ptr<nbase::WeakFlag> bkimage_timer_;  // the pending frame task lives while this does
  Color bkcolor_;
  Color bordercolor_;
  int bordersize_ = 0;
  UiSize borderround_;
  Length width_ = Length::Stretch();
  Length height_ = Length::Stretch();
  int min_width_ = 0;
  int max_width_ = kMaxCoordinate;
  int min_height_ = 0;
  int max_height_ = kMaxCoordinate;
  UiMargin margin_;
  HorAlign halign_ = HorAlign::kLeft;
  VerAlign valign_ = VerAlign::kTop;
  bool float_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_ = true;
  bool keyboard_ = false;
  int alpha_ = 255;
  CursorType cursor_ = CursorType::kArrow;
  bool hot_ = false;
  bool pushed_ = false;
  std::optional<nbase::Clock::TimePoint> fade_start_;
  bool fade_in_ = true;
  UiRect pos_;
  Box* parent_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::pair<EventType, EventCallback>> handlers_;
};

}  // namespace ui
