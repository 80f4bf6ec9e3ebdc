/*
 * Implements the base control: parsing the common skin attributes, visibility and fades, size
 * requests and the arrange requests they cause, scroll-adjusted positions, repainting, event
 * dispatch and painting. Attributes arrive through SetAttribute. Setters store the value, then
 * either invalidate (paint-only changes) or ask the window for an arrange. Positions are stored as
 * of the last arrange and moved on read by the scroll shift of the boxes around. An event goes
 * HandleEvent → DispatchEvent → own handlers → each ancestor's bubbled handlers, with weak flags
 * checked after each handler. Fades and animated backgrounds run on delayed tasks of the current
 * message loop, tied to the control through weak callbacks.
 */
#include "kit/ui/control.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/box.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/skin_trace.h"
#include "kit/ui/tool_tip_tracker.h"
#include "kit/ui/window.h"

namespace ui {

namespace {

// Shared by every control; set once through SetAnimationMode and read by each fade as it starts.
AnimationMode g_animation_mode = AnimationMode::kAuto;
// Delay between fade repaints: 16 ms gives about 62 frames a second, so a 150 ms fade takes about
// nine frames.
constexpr std::chrono::milliseconds kFadeFrame{16};

}  // namespace

void Control::SetAnimationMode(AnimationMode mode) { g_animation_mode = mode; }

bool Control::AnimationsRun() {
  // kOff, and kAuto under the manual clock, both give false, so SetFadeVisible switches visibility
  // without a ramp.
  if (g_animation_mode == AnimationMode::kAuto) return !nbase::Clock::IsManual();
  return g_animation_mode == AnimationMode::kOn;
}

Control::Control() = default;
// The tooltip tracker hears about a destroyed control the same way it hears about a hidden one.
Control::~Control() { ToolTipTracker::OnHidden(this); }

std::wstring Control::Describe() const { return GetType() + L" '" + name_ + L"'"; }

void Control::TraceBadValue(const std::wstring& name, const std::wstring& value) const {
  TraceSkinProblem(Describe() + L": attribute " + name + L"=\"" + value + L"\" cannot be read, ignored");
}

// Only the common attributes are known here; a name that matches none of them is traced as
// unknown, and the control keeps its state.
void Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (!ApplyCommonAttribute(name, value)) {
    TraceSkinProblem(Describe() + L": unknown attribute " + name + L" ignored");
  }
}

bool Control::ApplyCommonAttribute(const std::wstring& name, const std::wstring& value) {
  // Takes a setter pointer so that width and height share one parse; an unreadable value is traced
  // and the old length stays.
  auto length = [&](void (Control::*set)(Length)) {
    if (auto v = attr::ParseLength(value)) (this->*set)(*v);
    else TraceBadValue(name, value);
  };
  // Limits are non-negative design units stored scaled; a negative or unreadable number is traced
  // and the old limit stays.
  auto limit = [&](int& field) {
    auto v = attr::ParseInt(value);
    if (v && *v >= 0) {
      field = DpiManager::ScaleInt(*v);
      NeedArrange();
    } else {
      TraceBadValue(name, value);
    }
  };
  // A flag that is neither true nor false reads as false, as the skins' kit always did.
  auto flag = [&](auto&& set) {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    set(v.value_or(false));
  };
  // Names match exactly and are case-sensitive. Every branch returns true, even after tracing a
  // bad value, so a known name with a bad value is never also traced as unknown.
  if (name == L"name") SetName(value);
  else if (name == L"class") SetClass(value);
  else if (name == L"width") length(&Control::SetWidth);
  else if (name == L"height") length(&Control::SetHeight);
  else if (name == L"minwidth") limit(min_width_);
  else if (name == L"maxwidth") limit(max_width_);
  else if (name == L"minheight") limit(min_height_);
  else if (name == L"maxheight") limit(max_height_);
  else if (name == L"margin") {
    // need_dpi_scale is false, so SetMargin only clamps the parsed numbers and does not scale
    // them.
    if (auto v = attr::ParseRectList(value)) SetMargin(*v, false);
    else TraceBadValue(name, value);
  } else if (name == L"halign") {
    if (auto v = attr::ParseHorAlign(value)) {
      halign_ = *v;
      NeedArrange();
    } else {
      TraceBadValue(name, value);
    }
  } else if (name == L"valign") {
    if (auto v = attr::ParseVerAlign(value)) {
      valign_ = *v;
      NeedArrange();
    } else {
      TraceBadValue(name, value);
    }
  } else if (name == L"float") flag([this](bool v) { SetFloat(v); });
  else if (name == L"visible") flag([this](bool v) { SetVisible(v); });
  else if (name == L"enabled") flag([this](bool v) { SetEnabled(v); });
  else if (name == L"mouse") flag([this](bool v) { mouse_ = v; });
  else if (name == L"keyboard") flag([this](bool v) { keyboard_ = v; });
  else if (name == L"bkcolor") SetBkColor(value);
  else if (name == L"bkimage") SetBkImage(value);
  else if (name == L"bordersize") {
    // An unreadable or negative size keeps the old one, but the border still repaints.
    auto v = attr::ParseInt(value);
    if (v && *v >= 0) bordersize_ = DpiManager::ScaleInt(*v);
    else TraceBadValue(name, value);
    Invalidate();
  } else if (name == L"bordercolor") {
    // Unlike the other bad values, an unreadable colour does not keep the old one: it is replaced
    // by a default Color.
    auto v = GlobalManager::ParseColor(value);
    if (!v) TraceBadValue(name, value);
    bordercolor_ = v.value_or(Color{});
    Invalidate();
  } else if (name == L"borderround") {
    if (auto v = attr::ParseSizePair(value)) borderround_ = *v;
    else TraceBadValue(name, value);
    Invalidate();
  } else if (name == L"alpha") {
    // Only 0..255 is accepted; any other value is traced and leaves alpha unchanged.
    auto v = attr::ParseInt(value);
    if (v && *v >= 0 && *v <= 255) SetAlpha(*v);
    else TraceBadValue(name, value);
  } else if (name == L"tooltip") SetToolTipText(value);
  else if (name == L"cursortype") {
    if (auto v = attr::ParseCursor(value)) cursor_ = *v;
    else TraceBadValue(name, value);
  } else if (name == L"dataid") SetDataID(value);
  else return false;
  return true;
}

void Control::SetClass(const std::wstring& classes) {
  // The whole list is kept as given, unknown names included.
  class_ = classes;
  // Classes apply in order through the virtual SetAttribute, so a subclass's own attributes work
  // too. A later class overrides an earlier one on the same attribute, and both override what was
  // set before.
  for (const auto& class_name : attr::SplitList(classes)) {
    const auto* definition = GlobalManager::FindClass(class_name);
    if (!definition) {
      TraceSkinProblem(Describe() + L": unknown class " + class_name + L" skipped");
      continue;
    }
    for (const auto& [attribute, value] : definition->attributes) {
      // A class naming classes would recurse forever on a cycle; classes only carry plain attributes.
      if (attribute == L"class") continue;
      SetAttribute(attribute, value);
    }
  }
}

bool Control::IsEffectivelyVisible() const {
  // The walk ends at the root, whose parent is null.
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetVisible(bool visible) {
  // An unchanged flag returns early: no arrange request, and no tooltip or animation reset.
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible) {
    // Hiding stops the background animation and clears bkimage_checked_, so the first paint after
    // showing starts it again.
    ToolTipTracker::OnHidden(this);
    StopBkImageAnimation();
  }
  NeedArrange();
}

void Control::SetFadeVisible(bool visible) {
  // Read before SetVisible, which overwrites visible_.
  bool changed = visible != visible_;
  SetVisible(visible);
  if (!changed || !AnimationsRun()) return;
  fade_in_ = visible;
  // A running fade already has a frame task in flight. Restarting only resets the ramp's start,
  // since a second task would double the repaint rate.
  bool frames_running = fade_start_.has_value();
  fade_start_ = nbase::Clock::Now();
  if (!frames_running) ScheduleFadeFrame();
  Invalidate();
}

std::optional<int> Control::CurrentFadeAlpha() {
  if (!fade_start_) return std::nullopt;
  auto elapsed = nbase::Clock::Now() - *fade_start_;
  // A negative elapsed time (the clock moved back) ends the fade at once, the same as an elapsed
  // one.
  if (elapsed >= kFadeDuration || elapsed.count() < 0) {
    fade_start_.reset();
    return std::nullopt;
  }
  // Example: 75 ms into 150 gives 255*75/150 = 127, so 127 when fading in and 128 when fading out.
  long long done = 255LL * elapsed / kFadeDuration;
  return static_cast<int>(fade_in_ ? done : 255 - done);
}

// Repaints while the fade runs; the frames stop with the fade or the control.
void Control::ScheduleFadeFrame() {
  // Without a message loop no frames are posted; the fade still ends once a paint finds its time
  // up.
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return;
  loop->PostDelayedTask(ToWeakCallback([this] {
                          // Invalidates even after the fade ended, so the end state is painted
                          // once.
                          bool running = CurrentFadeAlpha().has_value();
                          Invalidate();
                          if (running) ScheduleFadeFrame();
                        }),
                        kFadeFrame);
}

void Control::SetEnabled(bool enabled) {
  // No comparison with the old state: every call repaints.
  enabled_ = enabled;
  Invalidate();
}

void Control::SetAlpha(int alpha) {
  alpha_ = std::clamp(alpha, 0, 255);
  Invalidate();
}

void Control::SetBkColor(const std::wstring& colour) {
  if (auto v = GlobalManager::ParseColor(colour)) {
    bkcolor_ = *v;
  } else {
    TraceBadValue(L"bkcolor", colour);
    bkcolor_ = Color{};
  }
  Invalidate();
}

void Control::SetBkImage(const std::wstring& descriptor) {
  // The same descriptor keeps its frame and running timer. Either way the window is arranged
  // again, because the picture's size feeds EstimateSize.
  if (descriptor != bkimage_) {
    StopBkImageAnimation();
    bkimage_frame_ = 0;
  }
  bkimage_ = descriptor;
  NeedArrange();
}

void Control::SetWidth(Length width) {
  width_ = width;
  SizeRequestChanged();
}

void Control::SetHeight(Length height) {
  height_ = height;
  SizeRequestChanged();
}

// A float is placed alone in its box and counts in no size of it: only its own place changes.
void Control::SizeRequestChanged() {
  // A whole arrange is needed for a non-float, for a control outside a tree or window, or when one
  // is already pending. Otherwise the parent decides how much of itself a float's new size
  // touches.
  if (!float_ || !parent_ || !window_ || window_->NeedsWholeArrange()) {
    NeedArrange();
    return;
  }
  const ArrangeScope scope = parent_->EffectOfFloatSize(*this);
  if (scope != ArrangeScope::kNone) window_->RequestArrangeInside(parent_, scope);
}

void Control::EstimateChanged(Axes changed) {
  // What a hidden box holds is laid out once it shows.
  if (!window_ || window_->NeedsWholeArrange() || !IsEffectivelyVisible()) return;
  Box* outermost = nullptr;
  ArrangeScope scope = ArrangeScope::kNone;
  const Control* child = this;
  // Climbs while any axis still changes. Each box says whether it must arrange and which axes of
  // its own estimate change in turn. The last box that must arrange wins, with its scope, because
  // arranging it also arranges the boxes below.
  for (Box* box = parent_; box && changed.Any(); child = box, box = box->GetParent()) {
    const Box::EstimateEffect effect = box->EffectOfChildEstimate(*child, changed);
    if (effect.arrange != ArrangeScope::kNone) {
      // Laying a box out again lays out everything inside it.
      outermost = box;
      scope = effect.arrange;
    }
    changed = effect.estimate;
  }
  if (outermost) window_->RequestArrangeInside(outermost, scope);
}

void Control::SetFixedWidth(int width, bool need_dpi_scale) {
  // Clamped before scaling, so SetFixedWidth(-5) gives a fixed 0.
  width = std::clamp(width, 0, kMaxCoordinate);
  SetWidth(Length::Fixed(need_dpi_scale ? DpiManager::ScaleInt(width) : width));
}

void Control::SetFixedHeight(int height, bool need_dpi_scale) {
  height = std::clamp(height, 0, kMaxCoordinate);
  SetHeight(Length::Fixed(need_dpi_scale ? DpiManager::ScaleInt(height) : height));
}

int Control::ClampWidth(int width) const {
  // When the minimum exceeds the maximum, the maximum wins. Example: min 100, max 50: a width of
  // 30 gives clamp(30, 50, kMax) = 50, and a width of 200 gives min(200, 50) = 50.
  return std::clamp(std::min(width, max_width_), std::min(min_width_, max_width_), kMaxCoordinate);
}

int Control::ClampHeight(int height) const {
  return std::clamp(std::min(height, max_height_), std::min(min_height_, max_height_), kMaxCoordinate);
}

void Control::SetMargin(const UiMargin& margin, bool need_dpi_scale) {
  auto scale = [&](int v) {
    // Negative margins are allowed; each side is clamped to ±kMaxCoordinate before scaling.
    v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
    return need_dpi_scale ? DpiManager::ScaleInt(v) : v;
  };
  margin_ = {scale(margin.left), scale(margin.top), scale(margin.right), scale(margin.bottom)};
  NeedArrange();
}

void Control::SetFloat(bool is_float) {
  float_ = is_float;
  NeedArrange();
}

int Control::AncestorScrollShift() const {
  // Summed in long long and clamped once at the end, so deep nesting cannot overflow int.
  long long shift = 0;
  const Control* child = this;
  for (const Box* box = parent_; box; child = box, box = box->GetParent()) shift += box->ScrollShiftOf(*child);
  return ClampCoordinate(shift);
}

UiRect Control::GetPos() const {
  const int shift = AncestorScrollShift();
  // Only top and bottom move; scrolling here is vertical.
  if (shift == 0) return pos_;
  auto moved = [shift](int v) { return ClampCoordinate(static_cast<long long>(v) + shift); };
  return {pos_.left, moved(pos_.top), pos_.right, moved(pos_.bottom)};
}

// Kept unshifted: a rect given now, while boxes around are scrolled, is where the control is now.
void Control::SetPos(const UiRect& rect) {
  const int shift = AncestorScrollShift();
  // The inverse of GetPos. Example: shift -40 and rect.top 100 store 140, so GetPos gives 140 +
  // (-40) = 100 while the shift stays.
  auto unmoved = [shift](int v) { return ClampCoordinate(static_cast<long long>(v) - shift); };
  pos_ = shift == 0 ? rect : UiRect{rect.left, unmoved(rect.top), rect.right, unmoved(rect.bottom)};
}

void Control::SetFloatPos(const UiRect& client_rect) {
  // Fields are written directly rather than through the setters, so only one arrange is requested.
  float_ = true;
  halign_ = HorAlign::kLeft;
  valign_ = VerAlign::kTop;
  width_ = Length::Fixed(std::max(0, client_rect.Width()));
  height_ = Length::Fixed(std::max(0, client_rect.Height()));
  UiRect origin;
  if (parent_) origin = parent_->GetInnerRect();
  // Example: client_rect {30,40,130,90} in a parent whose inner rect starts at (10,20) gives a
  // fixed 100×50 size and margins {20,20,0,0}.
  margin_ = {client_rect.left - origin.left, client_rect.top - origin.top, 0, 0};
  NeedArrange();
}

UiSize Control::EstimateSize(UiSize) {
  // The base estimate is the background picture's design size, scaled. It is 0×0 with no picture
  // or when its size is unknown.
  if (bkimage_.empty()) return {};
  auto size = GlobalManager::GetImageDesignSize(bkimage_);
  if (!size) return {};
  return {DpiManager::ScaleInt(size->cx), DpiManager::ScaleInt(size->cy)};
}

UiSize Control::DesiredSize(UiSize available) {
  bool fixed_w = width_.kind == LengthKind::kFixed;
  bool fixed_h = height_.kind == LengthKind::kFixed;
  UiSize result{width_.value, height_.value};
  if (!fixed_w || !fixed_h) {
    // Example: width fixed at 80, height auto, available {300,200}: the estimate is asked for
    // {80,200}, its cy is kept, and both axes are then clamped.
    UiSize estimate = EstimateSize({fixed_w ? width_.value : available.cx, fixed_h ? height_.value : available.cy});
    if (!fixed_w) result.cx = estimate.cx;
    if (!fixed_h) result.cy = estimate.cy;
  }
  return {ClampWidth(result.cx), ClampHeight(result.cy)};
}

void Control::SetFocus() {
  if (window_) window_->SetFocusedControl(this);
}

bool Control::IsFocused() const { return window_ && window_->GetFocusedControl() == this; }

// Boxes clip what they hold when they paint: a part scrolled out of its list, or lying outside its box, shows
// nowhere and needs no repaint.
void Control::Invalidate() {
  if (!window_) return;
  UiRect shown = GetPos();
  // Each ancestor's rect cuts the repaint area; the walk stops once nothing is left to repaint.
  for (const Box* box = parent_; box && !shown.IsEmpty(); box = box->GetParent()) shown = shown.Intersect(box->GetPos());
  if (!shown.IsEmpty()) window_->Invalidate(shown);
}

void Control::NeedArrange() {
  if (window_) window_->RequestArrange();
}

void Control::Attach(EventType type, EventCallback callback) {
  // Empty callbacks are dropped, so RunOwnHandlers never calls an empty function.
  if (callback) handlers_.emplace_back(type, std::move(callback));
}

void Control::FireEvent(EventType type, WPARAM wParam, LPARAM lParam) {
  EventArgs event;
  event.Type = type;
  event.pSender = this;
  event.wParam = wParam;
  event.lParam = lParam;
  // Taken before handling, so the scope holds the window the control had when the event was
  // raised.
  Window* window = window_;
  if (window) event.ptMouse = window->GetLastMousePos();
  Window::DispatchScope scope(window);
  HandleEvent(event);
}

void Control::HandleEvent(EventArgs& event) {
  // A snapshot taken so that only a real change of hover or press state repaints; leaving also
  // ends a press that was dragged out.
  const bool was_hot = hot_;
  const bool was_pushed = pushed_;
  switch (event.Type) {
    case kEventMouseEnter:
      hot_ = true;
      ToolTipTracker::OnEnter(this);
      break;
    case kEventMouseLeave:
      hot_ = false;
      pushed_ = false;
      ToolTipTracker::OnLeave(this);
      break;
    case kEventMouseButtonDown: pushed_ = true; break;
    case kEventMouseButtonUp: pushed_ = false; break;
    default: break;
  }
  // Hot and pushed looks (state pictures, fills, text colours) show only once the window paints again.
  if (hot_ != was_hot || pushed_ != was_pushed) Invalidate();
  DispatchEvent(event);
}

bool Control::RunOwnHandlers(const EventArgs& event) {
  // A handler may destroy this control; once the flag has expired, the loop stops before touching
  // handlers_ again.
  auto alive = GetWeakFlag();
  // Index loop: a handler may attach more handlers (they take part from the next event on).
  size_t count = handlers_.size();
  for (size_t i = 0; i < count; ++i) {
    if (handlers_[i].first != event.Type) continue;
    // A copy, so the callback stays valid if a handler attaches more and handlers_ reallocates.
    EventCallback callback = handlers_[i].second;
    // A false result stops the remaining handlers and any bubbling.
    if (!callback(event)) return false;
    if (alive.expired()) return false;
  }
  return true;
}

void Control::DispatchEvent(const EventArgs& event) {
  // The window observes every event first, even one that a handler stops.
  if (window_) window_->ObserveEvent(event);
  auto alive = GetWeakFlag();
  if (!RunOwnHandlers(event) || alive.expired() || !IsBubblingEvent(event.Type)) return;
  const Control* current = this;
  while (Box* parent = current->parent_) {
    auto parent_alive = parent->GetWeakFlag();
    // A bubbled handler returning false, or destroying the parent it belongs to, ends the climb.
    if (!parent->RunBubbledHandlers(event) || parent_alive.expired()) return;
    current = parent;
  }
}

void Control::Paint(IRenderContext* context, const UiRect& paint_rect) {
  // A control being faded out still paints while its fade runs, even though it is already hidden.
  std::optional<int> fade = CurrentFadeAlpha();
  bool fading_out = fade && !fade_in_;
  if ((!visible_ && !fading_out) || GetPos().Intersect(paint_rect).IsEmpty()) return;
  // Example: alpha 200 and fade 128 give 200*128/255 = 100; a layer is pushed only below 255.
  int alpha = alpha_ * fade.value_or(255) / 255;
  bool layered = alpha < 255;
  if (layered) context->PushAlpha(static_cast<std::uint8_t>(alpha));
  // Later layers cover earlier ones. Children paint inside the same alpha layer, so they fade with
  // the control.
  PaintBkColor(context);
  PaintBkImage(context);
  PaintStatusImage(context);
  PaintText(context);
  PaintBorder(context);
  PaintChildren(context, paint_rect);
  if (layered) context->PopAlpha();
}

void Control::PaintBkColor(IRenderContext* context) {
  if (bkcolor_.IsTransparent()) return;
  const UiRect pos = GetPos();
  // Either radius above zero gives rounded corners.
  if (borderround_.cx > 0 || borderround_.cy > 0) context->FillRoundRect(pos, borderround_, bkcolor_);
  else context->FillRect(pos, bkcolor_);
}

void Control::PaintBkImage(IRenderContext* context) {
  if (bkimage_.empty()) return;
  context->DrawImage(GetPos(), bkimage_, bkimage_frame_);
  // Only the first paint after a picture is set or shown looks at its frames.
  if (!bkimage_checked_) StartBkImageAnimation(context);
}

void Control::StartBkImageAnimation(IRenderContext* context) {
  bkimage_checked_ = true;
  ImageInfo info;
  // At least two frames, each with its own delay, are needed. Otherwise the picture stays checked
  // and shows a still frame until it is stopped.
  if (!context->GetImageInfo(bkimage_, &info) || info.frame_count < 2) return;
  if (info.frame_delays_ms.size() != static_cast<size_t>(info.frame_count)) return;
  bkimage_delays_ms_ = std::move(info.frame_delays_ms);
  // Keeps the current frame in range for a picture with fewer frames.
  bkimage_frame_ %= info.frame_count;
  // A fresh flag: a task armed under a released flag no longer runs.
  bkimage_timer_ = std::make_shared<nbase::WeakFlag>();
  ScheduleBkImageFrame();
}

void Control::StopBkImageAnimation() {
  // Dropping the flag cancels the pending frame task; clearing checked lets the next paint start
  // it again.
  bkimage_timer_.reset();
  bkimage_checked_ = false;
}

// Each frame task moves one frame on and arms the next; it stops itself when the control no longer shows.
void Control::ScheduleBkImageFrame() {
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop || bkimage_delays_ms_.empty()) return;
  // Example with three frames: frame 2 waits for its delay, then wraps to 0.
  const int delay = bkimage_delays_ms_[static_cast<size_t>(bkimage_frame_) % bkimage_delays_ms_.size()];
  // A frame without a delay stays for good, as the picture's last frame.
  if (delay <= 0) return;
  auto next_frame = [this] {
    // A control that was detached or hidden stops its own timer instead of advancing.
    if (!window_ || !IsEffectivelyVisible()) {
      StopBkImageAnimation();
      return;
    }
    bkimage_frame_ = (bkimage_frame_ + 1) % static_cast<int>(bkimage_delays_ms_.size());
    Invalidate();
    ScheduleBkImageFrame();
  };
  loop->PostDelayedTask(nbase::WeakCallback<decltype(next_frame)>(bkimage_timer_, next_frame),
                        std::chrono::milliseconds(delay));
}

void Control::PaintBorder(IRenderContext* context) {
  // A border is drawn only with a positive size and a colour that is not transparent.
  if (bordersize_ <= 0 || bordercolor_.IsTransparent()) return;
  const UiRect pos = GetPos();
  if (borderround_.cx > 0 || borderround_.cy > 0) context->DrawRoundRect(pos, borderround_, bordersize_, bordercolor_);
  else context->DrawRect(pos, bordersize_, bordercolor_);
}

}  // namespace ui
