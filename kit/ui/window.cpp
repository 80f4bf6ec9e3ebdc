/*
 * Holds a window's root control tree, content size and shadow band, and routes injected input
 * through HandleMessage to controls by hit testing, pointer capture, the hover chain and keyboard
 * focus. Arrangement is either the whole tree (needs_arrange_) or a list of single boxes, and runs
 * lazily before pointer messages. DispatchScope counts nested dispatch, and controls removed
 * meanwhile are parked in graveyard_ until the outermost scope ends. Controls are held as
 * ControlRef and fetched again after each event, because handlers may delete them.
 */
#include "kit/ui/window.h"

#include <algorithm>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/scrollable_box.h"
#include "kit/ui/tool_tip_tracker.h"

namespace ui {
namespace {

constexpr int kDefaultShadowBand = 14;  // design units on every side
// Above this many pending boxes a full arrangement is requested instead.
constexpr std::size_t kMaxBoxesToArrange = 256;

// Hit rules: hidden controls and everything outside a control's rect (clipped by its ancestors) are never hit;
// later siblings are above earlier ones; a control whose `mouse` is off is transparent (what lies below it, or its
// box, takes the pointer) while its children still take it unless `mousechild` is off.
Control* HitTest(Control* control, CPoint point, const UiRect& clip) {
  if (!control->IsVisible()) return nullptr;
  // The clip shrinks at each level, so a child is only hit inside every ancestor's rect.
  UiRect visible = control->GetPos().Intersect(clip);
  if (!visible.Contains(point)) return nullptr;
  // A list's scrollbar lies above its rows.
  if (auto* scrollable = dynamic_cast<ScrollableBox*>(control)) {
    if (Control* bar = scrollable->ScrollBarAt(point)) return bar;
  }
  if (auto* box = dynamic_cast<Box*>(control); box && box->IsMouseChildEnabled()) {
    // Walks from last to first, so the topmost sibling wins.
    for (size_t i = box->GetCount(); i-- > 0;) {
      if (Control* hit = HitTest(box->GetItemAt(i), point, visible)) return hit;
    }
  }
  // Returning nullptr for a transparent control lets its box's loop try the earlier siblings and
  // then the box itself.
  return control->IsMouseEnabled() ? control : nullptr;
}

// The nearest scrollable box, the control itself included; nullptr for a null control or when none
// encloses it.
ScrollableBox* EnclosingScrollable(Control* control) {
  for (Control* c = control; c; c = c->GetParent()) {
    if (auto* scrollable = dynamic_cast<ScrollableBox*>(c)) return scrollable;
  }
  return nullptr;
}

}  // namespace

Window::Window() : root_(std::make_unique<Box>()) { root_->SetWindow(this); }

Window::~Window() {
  // Controls hold a pointer to their window; they go first.
  graveyard_.clear();
  root_.reset();
}

void Window::LoadSkin(std::string_view xml_utf8, const CreateControlCallback& create) {
  SetSkin(SkinBuilder(create).BuildWindow(xml_utf8));
}

void Window::SetSkin(SkinDocument skin) {
  if (root_) root_->SetWindow(nullptr);
  // Inside a dispatch the old tree is parked until dispatch ends; otherwise it is destroyed when
  // this call returns.
  DeleteAfterDispatch(std::move(root_));
  attributes_ = std::move(skin.window);
  root_ = skin.root ? std::move(skin.root) : std::make_unique<Box>();
  root_->SetWindow(this);
  // Without a `size` attribute the content starts at 0x0.
  content_size_ = attributes_.size.value_or(UiSize{});
  shadow_attached_ = attributes_.shadow_attached;
  // Focus, capture and hover would otherwise point into the old tree.
  focused_ = ControlRef();
  captured_ = ControlRef();
  hover_chain_.clear();
  ArrangeNow();
}

Control* Window::FindControl(const std::wstring& name) const {
  if (!root_) return nullptr;
  if (root_->GetName() == name) return root_.get();
  return root_->FindSubControl(name);
}

void Window::Resize(int width, int height, bool need_dpi_scale) {
  width = std::clamp(width, 0, kMaxCoordinate);
  height = std::clamp(height, 0, kMaxCoordinate);
  // Clamped before scaling, so a negative size becomes 0.
  content_size_ = need_dpi_scale ? UiSize{DpiManager::ScaleInt(width), DpiManager::ScaleInt(height)}
                                 : UiSize{width, height};
  RequestArrange();
}

UiMargin Window::GetShadowCorner() const {
  if (!shadow_attached_) return {};
  if (attributes_.shadow_corner) return *attributes_.shadow_corner;
  // Example: at 100% scale with no explicit corner the band is 14 on each side, so 400x300 content
  // gives a 428x328 outer size and a content rect of (14,14)-(414,314).
  int band = DpiManager::ScaleInt(kDefaultShadowBand);
  return {band, band, band, band};
}

void Window::SetShadowAttached(bool attached) {
  shadow_attached_ = attached;
  RequestArrange();
}

UiSize Window::GetOuterSize() const {
  UiMargin band = GetShadowCorner();
  return {content_size_.cx + band.left + band.right, content_size_.cy + band.top + band.bottom};
}

UiRect Window::GetContentRect() const {
  UiMargin band = GetShadowCorner();
  return {band.left, band.top, band.left + content_size_.cx, band.top + content_size_.cy};
}

UiRect Window::GetCaptionRect() const {
  UiRect content = GetContentRect();
  const UiMargin& c = attributes_.caption;
  // The caption's bottom value is the strip's height from the content top, not an inset from the
  // bottom; a caption of 0,0,0,30 gives a strip 30 pixels high across the content.
  UiRect strip{content.left + c.left, content.top + c.top, content.right - c.right, content.top + c.bottom};
  return strip.IsEmpty() ? UiRect{} : strip;
}

UiSize Window::EstimateOuterSize(UiSize available) {
  UiSize content = content_size_;
  if (root_) {
    UiSize estimate = root_->EstimateSize(available);
    // A fixed length uses its value, auto uses the root's estimate, and any other kind keeps the
    // current content size less the root's margins.
    auto pick = [](Length length, int estimated, int current) {
      if (length.kind == LengthKind::kFixed) return length.value;
      return length.kind == LengthKind::kAuto ? estimated : current;
    };
    const UiMargin& m = root_->GetMargin();
    content.cx = root_->ClampWidth(pick(root_->GetWidth(), estimate.cx, content_size_.cx - m.left - m.right)) +
                 m.left + m.right;
    content.cy = root_->ClampHeight(pick(root_->GetHeight(), estimate.cy, content_size_.cy - m.top - m.bottom)) +
                 m.top + m.bottom;
  }
  // std::max guards against a negative available size; the band is added after this clamp, so the
  // result can exceed `available`.
  content.cx = std::clamp(content.cx, 0, std::max(0, available.cx));
  content.cy = std::clamp(content.cy, 0, std::max(0, available.cy));
  UiMargin band = GetShadowCorner();
  return {content.cx + band.left + band.right, content.cy + band.top + band.bottom};
}

void Window::ArrangeNow() {
  // A full arrangement covers every pending box, so that list is dropped.
  needs_arrange_ = false;
  boxes_to_arrange_.clear();
  if (root_) root_->SetPos(GetContentRect());
  needs_paint_ = true;
  OnArranged();
  if (root_ && arrange_observer_) arrange_observer_(*root_);
}

void Window::ArrangeIfNeeded() {
  if (needs_arrange_) {
    ArrangeNow();
    return;
  }
  if (boxes_to_arrange_.empty()) return;
  // The list is moved out and emptied so requests made while boxes arrange go into a fresh list
  // for the next pass.
  const auto boxes = std::move(boxes_to_arrange_);
  boxes_to_arrange_.clear();
  for (const auto& [ref, scope] : boxes) {
    // Only boxes were asked for.
    auto* box = static_cast<Box*>(ref.Get(this));
    // A box deleted since its request yields nullptr and is skipped.
    if (!box) continue;
    box->ArrangeInPlace(scope);
    if (arrange_observer_) arrange_observer_(*box);
  }
  OnArranged();
}

void Window::RequestArrangeInside(Box* box, ArrangeScope scope) {
  // Ignored while a full arrangement is pending, for boxes of another window, and for kNone.
  if (needs_arrange_ || !box || box->GetWindow() != this || scope == ArrangeScope::kNone) return;
  auto listed = std::find_if(boxes_to_arrange_.begin(), boxes_to_arrange_.end(),
                             [&](const auto& entry) { return entry.first.Get(this) == box; });
  if (listed != boxes_to_arrange_.end()) {
    // A box asked for twice keeps the larger of the two scopes.
    listed->second = std::max(listed->second, scope);
  } else if (boxes_to_arrange_.size() < kMaxBoxesToArrange) {
    boxes_to_arrange_.emplace_back(ControlRef(box), scope);
  } else {
    // So many boxes at once cost about what the whole tree does.
    RequestArrange();
    return;
  }
  box->Invalidate();
}

void Window::SetFocusedControl(Control* control) {
  // A control of another window is ignored; nullptr clears focus.
  if (control && control->GetWindow() != this) return;
  Control* old = GetFocusedControl();
  if (old == control) return;
  focused_ = ControlRef(control);
  DispatchScope scope(this);
  auto alive = GetWeakFlag();
  if (old) old->FireEvent(kEventKillFocus);
  // A kill-focus handler may delete the window or move focus elsewhere; set-focus fires only if
  // focus still rests on `control`.
  if (alive.expired()) return;
  if (control && focused_.Get(this) == control) control->FireEvent(kEventSetFocus);
}

Control* Window::FindControlAt(CPoint point) const {
  if (!root_) return nullptr;
  return HitTest(root_.get(), point, root_->GetPos());
}

Control* Window::GetHoverControl() const { return hover_chain_.empty() ? nullptr : hover_chain_.front().Get(this); }

void Window::InjectMouseMove(CPoint point) {
  OnPointerInput(point);
  // OnPointerInput runs even while input is disabled.
  if (input_enabled_) HandleMessage(WM_MOUSEMOVE, 0, PointToLParam(point));
}

void Window::InjectMouseLeave() {
  if (input_enabled_) HandleMessage(WM_MOUSELEAVE, 0, 0);
}

void Window::InjectLeftButtonDown(CPoint point) {
  OnPointerInput(point);
  if (!input_enabled_) return;
  // Arranges first so the hit test and caption check see current positions.
  ArrangeIfNeeded();
  Control* target = FindControlAt(point);
  // A press in the caption goes to the non-client path only when nothing interactive lies in the
  // hit control's parent chain.
  if (GetCaptionRect().Contains(point) && !IsInteractiveChain(target)) {
    HandleMessage(WM_NCLBUTTONDOWN, kHitCaption, PointToLParam(point));
    return;
  }
  HandleMessage(WM_LBUTTONDOWN, 0, PointToLParam(point));
}

void Window::InjectLeftButtonUp(CPoint point) {
  OnPointerInput(point);
  if (input_enabled_) HandleMessage(WM_LBUTTONUP, 0, PointToLParam(point));
}

void Window::InjectLeftButtonLost() {
  DispatchScope scope(this);
  Control* target = captured_.Get(this);
  captured_ = ControlRef();
  // The captured control gets its button-up but no activation or frame-button action.
  if (target) target->FireEvent(kEventMouseButtonUp);
}

void Window::InjectLeftDoubleClick(CPoint point) {
  OnPointerInput(point);
  if (input_enabled_) HandleMessage(WM_LBUTTONDBLCLK, 0, PointToLParam(point));
}

void Window::InjectRightButtonDown(CPoint point) {
  OnPointerInput(point);
  if (input_enabled_) HandleMessage(WM_RBUTTONDOWN, 0, PointToLParam(point));
}

void Window::InjectRightButtonUp(CPoint point) {
  OnPointerInput(point);
  if (!input_enabled_) return;
  auto alive = GetWeakFlag();
  HandleMessage(WM_RBUTTONUP, 0, PointToLParam(point));
  // The context menu follows only if the right-button-up handlers left the window alive.
  if (!alive.expired()) HandleMessage(WM_CONTEXTMENU, 0, PointToLParam(point));
}

void Window::InjectMouseWheel(CPoint point, int delta) {
  OnPointerInput(point);
  if (!input_enabled_) return;
  // Packed into the high word of wParam as Win32 does; -120 becomes 0xFF88 there, and the
  // WM_MOUSEWHEEL case sign-extends it back.
  auto packed = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
  HandleMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(packed) << 16, PointToLParam(point));
}

void Window::InjectKeyDown(UINT virtual_key) {
  if (input_enabled_) HandleMessage(WM_KEYDOWN, virtual_key, 0);
}

void Window::InjectChar(wchar_t ch) {
  if (input_enabled_) HandleMessage(WM_CHAR, static_cast<WPARAM>(ch), 0);
}

// Focus changes are delivered even while input is disabled.
void Window::InjectFocus(bool gained) { HandleMessage(gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0); }

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  DispatchScope scope(this);
  // Relies on Win32 numbering every mouse client message from WM_MOUSEMOVE to WM_MOUSEWHEEL;
  // WM_MOUSELEAVE and WM_NCLBUTTONDOWN fall outside it.
  if (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) ArrangeIfNeeded();
  switch (message) {
    case WM_MOUSEMOVE: {
      last_mouse_ = PointFromLParam(lParam);
      Control* target = FindControlAt(last_mouse_);
      UpdateHover(target);
      // While a press is captured, moves go to the captured control even outside it.
      Control* receiver = captured_.Get(this) ? captured_.Get(this) : target;
      if (!receiver) break;
      auto row_of = [](Control* c) -> Control* {
        for (Control* p = c ? c->GetParent() : nullptr; p; p = p->GetParent()) {
          if (dynamic_cast<ListContainerElement*>(p)) return p;
        }
        return nullptr;
      };
      // The enclosing list row is held by reference before the event so it is skipped if the
      // receiver's handler deletes it; the row then gets its own move event.
      ControlRef row(row_of(receiver));
      receiver->FireEvent(kEventMouseMove);
      if (Control* r = row.Get(this)) r->FireEvent(kEventMouseMove);
      break;
    }
    case WM_MOUSELEAVE:
      ClearHover();
      break;
    case WM_LBUTTONDOWN:
      ToolTipTracker::Dismiss(this);
      OnLeftButtonDown(PointFromLParam(lParam));
      break;
    case WM_LBUTTONUP:
      OnLeftButtonUp(PointFromLParam(lParam));
      break;
    case WM_LBUTTONDBLCLK: {
      last_mouse_ = PointFromLParam(lParam);
      Control* target = FindControlAt(last_mouse_);
      // Double clicks go to the hit control, not to a captured one, and disabled controls get
      // none.
      if (target && target->IsEnabled()) target->FireEvent(kEventMouseDoubleClick);
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      if (message == WM_RBUTTONDOWN) ToolTipTracker::Dismiss(this);
      last_mouse_ = PointFromLParam(lParam);
      Control* target = FindControlAt(last_mouse_);
      if (target && target->IsEnabled()) {
        target->FireEvent(message == WM_RBUTTONDOWN ? kEventMouseRightButtonDown : kEventMouseRightButtonUp);
      }
      break;
    }
    case WM_MOUSEWHEEL: {
      last_mouse_ = PointFromLParam(lParam);
      int delta = static_cast<std::int16_t>((wParam >> 16) & 0xffff);
      ControlRef target(FindControlAt(last_mouse_));
      if (Control* t = target.Get(this)) t->FireEvent(kEventMouseWheel, static_cast<WPARAM>(delta));
      // The nearest scrollable box scrolls even when the target's handler already saw the wheel.
      if (auto* scrollable = EnclosingScrollable(target.Get(this))) {
        scrollable->ScrollByWheel(delta);
        // The pointer stayed where it was while the content moved under it.
        UpdateHover(FindControlAt(last_mouse_));
      }
      break;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      // Keys and characters go only to the focused control and are dropped when none has focus.
      if (Control* focused = GetFocusedControl()) {
        EventArgs event;
        event.Type = message == WM_KEYDOWN ? kEventKeyDown : kEventChar;
        event.pSender = focused;
        event.wParam = wParam;
        event.chKey = static_cast<wchar_t>(wParam);
        event.ptMouse = last_mouse_;
        focused->HandleEvent(event);
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Window activation is no control event; only the focused edit's caret follows it.
      has_keyboard_ = message == WM_SETFOCUS;
      if (auto* edit = dynamic_cast<RichEdit*>(GetFocusedControl())) edit->OnWindowKeyboardChanged();
      break;
    case WM_NCLBUTTONDOWN:
      ToolTipTracker::Dismiss(this);
      // Only caption presses count as a drag.
      if (wParam == kHitCaption) ++caption_drags_;
      break;
    default:
      break;
  }
  return 0;
}

void Window::OnLeftButtonDown(CPoint point) {
  last_mouse_ = point;
  Control* target = FindControlAt(point);
  // A disabled control is still the target (nothing below it is reached) but raises nothing.
  if (!target || !target->IsEnabled()) return;
  captured_ = ControlRef(target);
  auto alive = target->GetWeakFlag();
  // SetFocus runs handlers, so the target's liveness and window are checked again before
  // button-down.
  if (target->IsKeyboardEnabled()) target->SetFocus();
  if (!alive.expired() && target->GetWindow() == this) target->FireEvent(kEventMouseButtonDown);
}

void Window::OnLeftButtonUp(CPoint point) {
  last_mouse_ = point;
  Control* target = captured_.Get(this);
  // Capture is released before the event, so handlers see no capture.
  captured_ = ControlRef();
  if (!target) return;
  ControlRef ref(target);
  target->FireEvent(kEventMouseButtonUp);
  target = ref.Get(this);
  // Activation needs the released point inside the still-visible target; releasing outside cancels
  // the click.
  if (!target || !target->IsEffectivelyVisible() || !target->GetPos().Contains(point)) return;
  // Frame buttons act after the click whatever its handlers returned; the name is taken first because a handler
  // may delete the button.
  std::wstring name = target->GetName();
  bool frame_candidate = target->IsInteractive() && target->IsEnabled();
  auto window_alive = GetWeakFlag();
  target->Activate();
  if (frame_candidate && !window_alive.expired()) RunFrameButton(name);
}

void Window::RunFrameButton(const std::wstring& name) {
  // Close only records the request count and code; closing is left to the owner of the window.
  if (name == L"closebtn") Close(kCloseByFrameButton);
  else if (name == L"minbtn") Minimize();
  else if (name == L"maxbtn") Maximize();
  else if (name == L"restorebtn") Restore();
}

void Window::Close(UINT code) {
  ++close_requests_;
  last_close_code_ = code;
}

bool Window::IsInteractiveChain(const Control* target) const {
  for (const Control* c = target; c; c = c->GetParent()) {
    // True when the target or any parent is interactive.
    if (c->IsInteractive()) return true;
  }
  return false;
}

void Window::UpdateHover(Control* target) {
  std::vector<ControlRef> chain;
  // The chain runs from the hit control up to the root; an empty chain clears hover.
  for (Control* c = target; c; c = c->GetParent()) chain.emplace_back(c);
  auto contains = [](const std::vector<ControlRef>& list, const Control* c) {
    return std::any_of(list.begin(), list.end(), [c](const ControlRef& r) { return r.Raw() == c; });
  };
  std::vector<ControlRef> old_chain = std::move(hover_chain_);
  hover_chain_ = chain;
  auto alive = GetWeakFlag();
  // Leave events go child first to controls no longer in the chain; controls in both chains get
  // neither event.
  for (const ControlRef& old : old_chain) {
    Control* c = old.Get(this);
    if (c && !contains(chain, c)) c->FireEvent(kEventMouseLeave);
    // A handler may delete the window; the remaining events are then not sent.
    if (alive.expired()) return;
  }
  // Enter events go root first to controls new to the chain.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Control* c = it->Get(this);
    if (c && !contains(old_chain, c)) c->FireEvent(kEventMouseEnter);
    if (alive.expired()) return;
  }
}

void Window::ClearHover() { UpdateHover(nullptr); }

Window::DispatchScope::DispatchScope(Window* window)
    : window_(window), alive_(window ? window->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>()) {
  if (window_) ++window_->dispatch_depth_;
}

Window::DispatchScope::~DispatchScope() {
  // A window deleted during dispatch is not touched.
  if (!window_ || alive_.expired()) return;
  if (--window_->dispatch_depth_ == 0) {
    // Deleting may run destructors that detach more; take the list first.
    while (!window_->graveyard_.empty()) {
      // Repeats until the destructors park no more controls.
      auto doomed = std::move(window_->graveyard_);
      window_->graveyard_.clear();
    }
  }
}

void Window::DeleteAfterDispatch(std::unique_ptr<Control> control) {
  if (!control) return;
  // With no dispatch running, the control is destroyed when this call returns.
  if (dispatch_depth_ > 0) graveyard_.push_back(std::move(control));
}

}  // namespace ui
