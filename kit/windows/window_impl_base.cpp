/*
 * Implements the kit's top-level window over a WindowHost. Create registers the handle in a
 * process-wide map, loads the skin, fits the size to the monitor work area, asks the current
 * factory for a host, then places, arranges and initialises the window. position_ holds the outer
 * top-left in screen pixels; each resize, move or shadow change re-fits to the work area and
 * pushes the outer rect to the host through PlaceHost. Teardown runs DestroyNow, then WM_DESTROY
 * through Dispatch, which unregisters the window in OnDestroyed and, once only, hands it to
 * OnFinalMessage for deletion.
 */
#include "kit/windows/window_impl_base.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/skin_trace.h"
#include "kit/ui/text_input_client.h"
#include "kit/windows/combo_drop_wnd.h"
#include "kit/windows/screen.h"
#include "kit/windows/tool_tip_layout.h"
#include "kit/windows/windows_manager.h"

namespace ui {
namespace {

// Live kit windows by handle. Everything here runs on the UI thread.
std::map<HWND, WindowImplBase*>& LiveWindows() {
  // Function-local static, built on first use, so no window is ever looked up before the map
  // exists.
  static std::map<HWND, WindowImplBase*> windows;
  return windows;
}

// A raw pointer that stays null until SetImageCache; GetRenderOptions passes it to every canvas.
kit::ImageCache*& SharedImages() {
  static kit::ImageCache* images = nullptr;
  return images;
}

// Empty until SetProgramIcon; Create gives it to each new host, and SetProgramIcon also gives it
// to the hosts already live.
kit::Image& ProgramIcon() {
  static kit::Image icon;
  return icon;
}

// Keeps one char for each wchar_t: a value below 0x80 is cast as it is and anything else becomes
// '_', so L"skin/é" gives "skin/_".
std::string NarrowAscii(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '_');
  return out;
}

// Copies row by row with no bounds checks, so `rect` must lie inside `image`.
kit::Image Crop(const kit::Image& image, const UiRect& rect) {
  kit::Image out(rect.Width(), rect.Height());
  for (int y = 0; y < out.Height(); ++y) {
    std::copy_n(image.Row(rect.top + y) + rect.left, out.Width(), out.Row(y));
  }
  return out;
}

}  // namespace

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  // A form deleted while its handle lives (owned by a test's scope, not handed to the kit) still leaves the
  // directory and the registry; it gets no final message, being already on its way out.
  if (hwnd_ && LiveWindows().count(hwnd_)) {
    // Set first, so that if WM_DESTROY still reaches Dispatch, it never calls OnFinalMessage on a
    // form that is already being deleted.
    final_message_sent_ = true;
    HWND hwnd = hwnd_;
    OnDestroyed();
    kit::DestroyWindow(hwnd);
  }
}

HWND WindowImplBase::Create(HWND owner, const std::wstring& window_text, std::uint32_t style,
                            std::uint32_t ex_style, bool layered, const UiRect& rect) {
  // A second Create returns the existing handle and ignores the new arguments.
  if (hwnd_) return hwnd_;
  ComboDropWnd::Install();  // combos in any kit window open their drop-down as a kit pop-up
  owner_ = owner;
  class_name_ = GetWindowClassName();
  text_ = window_text;
  kit::WindowSpec spec;
  spec.class_name = class_name_;
  spec.caption = text_;
  // The proc captures a weak flag, so a message that arrives after the form is gone returns 0 and
  // never touches `self`.
  spec.proc = [alive = GetWeakFlag(), self = this](UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(alive, self, message, wParam, lParam);
  };
  hwnd_ = kit::CreateWindowHandle(std::move(spec));
  if (!hwnd_) return nullptr;
  LiveWindows()[hwnd_] = this;

  LoadSkinFile();
  // `rect` is the outer rect, shadow band included. The content size is that rect minus the band,
  // floored at 0: a 200x80 rect with a band of 10 on each side gives 180x60. An empty rect keeps
  // the skin's size and the current position_.
  if (!rect.IsEmpty()) {
    UiMargin band = GetShadowCorner();
    Window::Resize(std::max(0, rect.Width() - band.left - band.right),
                   std::max(0, rect.Height() - band.top - band.bottom), false);
    position_ = {rect.left, rect.top};
  }
  // Fitted before the host exists, so the first outer rect the host gets already lies within the
  // work area.
  FitInWorkArea();
  host_ = kit::GetWindowHostFactory().CreateHost(*this, {style, ex_style, layered, text_});
  if (!ProgramIcon().IsEmpty()) host_->SetIcon(ProgramIcon());
  // Only an owner that is a live kit window becomes the transient parent; any other handle is
  // ignored.
  if (WindowImplBase* owner_window = FromHandle(owner)) host_->SetTransientFor(owner_window->GetHost());
  if (ex_style & WS_EX_TOPMOST) host_->SetKeepAbove(true);
  PlaceHost();
  CreateNativeChildren(GetRoot());
  nim_comp::WindowsManager::GetInstance().RegisterWindow(class_name_, text_, this);

  // InitWindow may destroy or delete the form, so the weak flag and the handle are checked after
  // it and before visible_ is touched.
  auto alive = GetWeakFlag();
  ArrangeNow();
  InitWindow();
  if (alive.expired() || !kit::IsWindow(hwnd_)) return nullptr;
  if (style & WS_VISIBLE) {
    visible_ = true;
    MapAfterDispatch();
  }
  return hwnd_;
}

void WindowImplBase::LoadSkinFile() {
  if (std::optional<std::string> own = GetSkinXml()) {
    LoadSkin(*own, [this](const std::wstring& tag) { return CreateControl(tag); });
    return;
  }
  std::wstring path = GetSkinFolder() + L"/" + GetSkinFile();
  std::optional<std::string> xml = GlobalManager::ReadSkinFile(path);
  // A missing file is traced and an empty skin is loaded, so Create still succeeds.
  if (!xml) TraceSkinProblem(L"missing skin file " + path + L": the window opens empty");
  LoadSkin(xml.value_or(std::string{}), [this](const std::wstring& tag) { return CreateControl(tag); });
}

// A window created visible is mapped once the code that created it has finished: it may still centre or place it.
void WindowImplBase::MapAfterDispatch() {
  // The weak callback is dropped if the form is gone. The map is also skipped if the window was
  // hidden in the meantime, or if ShowWindow already mapped it.
  auto map = ToWeakCallback([this] {
    if (visible_ && host_ && !host_->IsMapped()) host_->SetMapped(true);
  });
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  // With no current loop, or a post the loop refuses, the map happens at once.
  if (!loop || !loop->PostTask(map)) map();
}

// Native widgets are made once, when the window is; controls added later host nothing.
void WindowImplBase::CreateNativeChildren(Control* control) {
  // A slot whose CreateNativeWidget gives no widget is not recorded. The recursion walks boxes
  // depth first, in item order.
  if (auto* slot = dynamic_cast<NativeChildControl*>(control)) {
    if (kit::NativeWidget widget = slot->CreateNativeWidget()) native_children_.emplace_back(ControlRef(slot), widget);
  }
  if (auto* box = dynamic_cast<Box*>(control)) {
    for (std::size_t i = 0; i < box->GetCount(); ++i) CreateNativeChildren(box->GetItemAt(i));
  }
}

void WindowImplBase::OnArranged() {
  if (!host_) return;
  for (const auto& [ref, widget] : native_children_) {
    // A control that no longer resolves gets an empty rect and is hidden, so its widget stops
    // covering the window.
    Control* control = ref.Get(this);
    host_->PlaceNativeChild(widget, control ? control->GetPos() : UiRect{},
                            control && control->IsEffectivelyVisible());
  }
}

std::vector<UiRect> WindowImplBase::GetShownNativeChildRects() {
  std::vector<UiRect> rects;
  for (const auto& [ref, widget] : native_children_) {
    Control* control = ref.Get(this);
    // Only visible children with a non-empty place count.
    if (control && control->IsEffectivelyVisible() && !control->GetPos().IsEmpty()) rects.push_back(control->GetPos());
  }
  return rects;
}

void WindowImplBase::OnInvalidated(const UiRect& rect) {
  if (!host_) return;
  // A change inside one control repaints that control's place, not the whole window.
  if (rect.IsEmpty()) host_->QueueRepaint();
  else host_->QueueRepaintRect(rect);
}

void WindowImplBase::ShowToolTip(const std::wstring& text, CPoint client_point) {
  // A hidden window, or one without a host, shows no tooltip.
  if (!host_ || !visible_) return;
  CPoint pointer = ClientToScreen(client_point);
  UiSize size = kit::ToolTipLayout::Measure(text, GlobalManager::GetTextMeasurer());
  // The work area is that of the monitor under the pointer, so on several monitors the pop-up
  // stays on the pointer's one.
  host_->ShowToolTip(text, kit::ToolTipLayout::Place(size, pointer, GetMonitorWorkArea(pointer)));
}

void WindowImplBase::HideToolTip() {
  if (host_) host_->HideToolTip();
}

void WindowImplBase::FitInWorkArea() {
  // The monitor is chosen from the current window rect. The content only ever shrinks: with a work
  // area of 800x500, a band of 10 and content of 900x300, the content becomes 780x300.
  const UiRect work = GetMonitorWorkArea(GetWindowRect());
  const UiMargin band = GetShadowCorner();
  const UiSize content = GetContentSize();
  const int width = std::max(0, std::min(content.cx, work.Width() - band.left - band.right));
  const int height = std::max(0, std::min(content.cy, work.Height() - band.top - band.bottom));
  // Resize is skipped when nothing changes, so no needless re-layout happens.
  if (width != content.cx || height != content.cy) Window::Resize(width, height, false);
}

void WindowImplBase::PlaceHost() {
  if (!host_) return;
  UiSize outer = GetOuterSize();
  // The outer rect is position_ plus the outer size, band included, followed by a full repaint.
  host_->SetOuterRect({position_.x, position_.y, position_.x + outer.cx, position_.y + outer.cy});
  host_->QueueRepaint();
}

WindowImplBase* WindowImplBase::FromHandle(HWND hwnd) {
  auto it = LiveWindows().find(hwnd);
  return it == LiveWindows().end() ? nullptr : it->second;
}

void WindowImplBase::ShowWindow(bool show, bool take_focus) {
  if (!hwnd_ || !host_) return;
  // in_show_message_ blocks re-entry: a ShowWindow call made from the WM_SHOWWINDOW handler falls
  // through to the branch below.
  if (!in_show_message_ && show != visible_) {
    auto alive = GetWeakFlag();
    in_show_message_ = true;
    being_shown_ = show;
    kit::SendMessage(hwnd_, WM_SHOWWINDOW, show ? 1 : 0, 0);
    // The handler may have destroyed the form, so nothing more is touched then.
    if (alive.expired() || !host_) return;
    in_show_message_ = false;
    being_shown_ = false;
    visible_ = show;
    host_->SetMapped(show);
  } else if (show && visible_ && !host_->IsMapped()) {
    // Created visible, its map still put off: shown now, before it is brought to the front, or the front would
    // get an empty frame.
    host_->SetMapped(true);
  }
  if (show && take_focus) SetForegroundWindow(hwnd_);
}

void WindowImplBase::ShowModalFake(HWND owner) {
  // Only another live kit window is disabled; DestroyNow or OnDestroyed enables it again.
  if (FromHandle(owner) && owner != hwnd_) {
    EnableWindow(owner, false);
    modal_owner_ = owner;
  }
  ShowWindow(true, true);
}

void WindowImplBase::CenterWindow() {
  UiRect outer = GetWindowRect();
  UiRect over;
  WindowImplBase* owner = FromHandle(owner_);
  // The window centres over a visible, unminimized kit owner, otherwise over the work area. Over
  // {0,0,1000,600}, a 300x100 window gets x=350, y=250.
  if (owner && owner->IsWindowVisible() && !owner->IsMinimized()) {
    over = owner->GetWindowRect();
  } else {
    over = GetMonitorWorkArea(outer);
  }
  UiRect work = GetMonitorWorkArea(over);
  int x = over.left + (over.Width() - outer.Width()) / 2;
  int y = over.top + (over.Height() - outer.Height()) / 2;
  // Clamped into the work area; a window larger than it keeps its top-left inside.
  x = std::max(work.left, std::min(x, work.right - outer.Width()));
  y = std::max(work.top, std::min(y, work.bottom - outer.Height()));
  position_ = {x, y};
  PlaceHost();
}

UiRect WindowImplBase::GetWindowRect(bool include_shadow) const {
  UiSize outer = GetOuterSize();
  UiRect rect{position_.x, position_.y, position_.x + outer.cx, position_.y + outer.cy};
  // Without the shadow, the rect is inset by the band on each side.
  if (include_shadow) return rect;
  UiMargin band = GetShadowCorner();
  return {rect.left + band.left, rect.top + band.top, rect.right - band.right, rect.bottom - band.bottom};
}

CPoint WindowImplBase::ClientToScreen(CPoint client_point) const {
  // Client (0,0) is the outer top-left, shadow band included.
  return {position_.x + client_point.x, position_.y + client_point.y};
}

CPoint WindowImplBase::ScreenToClient(CPoint screen_point) const {
  return {screen_point.x - position_.x, screen_point.y - position_.y};
}

// Every pointer event records its screen position through NoteCursorPos.
void WindowImplBase::OnPointerInput(CPoint client_point) { NoteCursorPos(ClientToScreen(client_point)); }

bool WindowImplBase::SetWindowPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (!host_) return false;
  // HWND_TOPMOST and HWND_NOTOPMOST switch keep-above; any other insert_after is ignored.
  if (insert_after == HWND_TOPMOST) host_->SetKeepAbove(true);
  if (insert_after == HWND_NOTOPMOST) host_->SetKeepAbove(false);
  if (!(flags & SWP_NOMOVE)) position_ = {x, y};
  // cx and cy are outer sizes, so the band is taken off as in Create.
  if (!(flags & SWP_NOSIZE)) {
    UiMargin band = GetShadowCorner();
    Window::Resize(std::max(0, cx - band.left - band.right), std::max(0, cy - band.top - band.bottom), false);
  }
  FitInWorkArea();
  PlaceHost();
  // SWP_SHOWWINDOW shows the window and takes focus unless SWP_NOACTIVATE is set. The call returns
  // true whenever a host exists.
  if (flags & SWP_SHOWWINDOW) ShowWindow(true, !(flags & SWP_NOACTIVATE));
  return true;
}

void WindowImplBase::Resize(int width, int height, bool need_dpi_scale) {
  Window::Resize(width, height, need_dpi_scale);
  FitInWorkArea();
  PlaceHost();
}

void WindowImplBase::SetShadowAttached(bool attached) {
  Window::SetShadowAttached(attached);
  FitInWorkArea();
  PlaceHost();
}

void WindowImplBase::Close(UINT code) {
  Window::Close(code);
  // Posted rather than sent; HandleMessage then runs OnClose, and DestroyNow unless OnClose
  // handled it.
  if (hwnd_) kit::PostMessage(hwnd_, WM_CLOSE, code, 0);
}

void WindowImplBase::Minimize() {
  Window::Minimize();
  if (host_) host_->SetIconified(true);
}

void WindowImplBase::Restore() {
  Window::Restore();
  if (host_) host_->SetIconified(false);
}

// A window without a host counts as not minimized.
bool WindowImplBase::IsMinimized() const { return host_ && host_->IsIconified(); }

void WindowImplBase::SetImageCache(kit::ImageCache* images) { SharedImages() = images; }

void WindowImplBase::SetProgramIcon(kit::Image picture) {
  ProgramIcon() = std::move(picture);
  for (const auto& [hwnd, window] : LiveWindows()) {
    if (window->host_) window->host_->SetIcon(ProgramIcon());
  }
}

kit::RenderOptions WindowImplBase::GetRenderOptions() {
  kit::RenderOptions options;
  // Each paint reads the current DPI scale, so a scale change applies from the next paint on.
  options.dpi_percent = DpiManager::GetScale();
  options.skin_folder = NarrowAscii(GetSkinFolder());
  options.images = SharedImages();
  return options;
}

void WindowImplBase::PaintWindow(IRenderContext& context, const std::optional<UiRect>& paint_rect) {
  PaintWindowFrame(*this, context, paint_rect);
}

void PaintWindowFrame(Window& window, IRenderContext& context, const std::optional<UiRect>& paint_rect) {
  window.ArrangeIfNeeded();
  const UiRect content = window.GetContentRect();
  const UiSize round = window.GetRoundCorner();
  if (window.IsShadowAttached()) {
    const UiSize outer = window.GetOuterSize();
    // A picture that cannot be drawn (missing file, bad descriptor) still leaves the window its soft edge.
    const std::wstring& picture = window.GetShadowImage();
    // The shadow image covers the whole outer area; when it is empty or fails to draw, a drawn
    // shadow around the content stands in for it.
    if (picture.empty() || !context.DrawImage({0, 0, outer.cx, outer.cy}, picture)) {
      context.DrawShadow(content, window.GetShadowCorner(), round);
    }
  }
  if (Box* root = window.GetRoot()) {
    // The corners outside `roundcorner` stay clear, matching the window shape where the band is cut away.
    context.PushClip(content, round);
    // With a paint rect, only its overlap with the content is painted.
    root->Paint(&context, paint_rect ? content.Intersect(*paint_rect) : content);
    context.PopClip();
  }
}

kit::Image WindowImplBase::PaintToImage(bool include_shadow) {
  ArrangeIfNeeded();
  UiSize outer = GetOuterSize();
  kit::OffscreenCanvas canvas(outer.cx, outer.cy, GetRenderOptions());
  PaintWindow(canvas.Context());
  UiRect content = GetContentRect();
  kit::Image image = canvas.Snapshot();
  // The image is cropped to the content only when the shadow is to be left out, one is attached
  // and the content is not empty.
  if (include_shadow || !IsShadowAttached() || content.IsEmpty()) return image;
  return Crop(image, content);
}

void WindowImplBase::DeliverImeCommit(const std::wstring& text) {
  // A window whose input is disabled drops the commit.
  if (!IsInputEnabled()) return;
  if (auto* client = dynamic_cast<TextInputClient*>(GetFocusedControl())) {
    // A text-input control gets the whole string at once; any other control gets one injected char
    // at a time, and the loop stops if a char's handler ends the form.
    client->CommitText(text);
    return;
  }
  auto alive = GetWeakFlag();
  for (wchar_t c : text) {
    if (alive.expired()) return;
    InjectChar(c);
  }
}

void WindowImplBase::DeliverImePreedit(const std::wstring& text) {
  if (auto* client = dynamic_cast<TextInputClient*>(GetFocusedControl())) client->SetPreedit(text);
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Unhandled by default, so WM_CLOSE destroys the window.
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  switch (message) {
    case WM_CLOSE: {
      LRESULT result = OnClose(message, wParam, lParam, handled);
      if (!handled) DestroyNow();  // may have freed this form: touch nothing after it
      return result;
    }
    case WM_SETTEXT:
      // The host title is read back from the handle, then the message falls through to
      // Window::HandleMessage.
      if (host_) host_->SetTitle(kit::GetWindowText(hwnd_));
      break;
    case WM_NCACTIVATE: {
      LRESULT result = OnNcActivate(message, wParam, lParam, handled);
      // An unhandled WM_NCACTIVATE returns 1.
      return handled ? result : 1;
    }
    case WM_NCHITTEST: {
      LRESULT result = OnNcHitTest(message, wParam, lParam, handled);
      if (handled) return result;
      break;
    }
    case WM_NCLBUTTONDOWN:
      Window::HandleMessage(message, wParam, lParam);
      // The base sees the press first; only a press on the caption then starts the host's move
      // drag.
      if (wParam == kHitCaption && host_) host_->BeginMoveDrag(PointFromLParam(lParam));
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void WindowImplBase::CloseOwnedWindows() {
  std::vector<HWND> owned;
  // Handles are collected first, because DestroyNow erases entries from LiveWindows while it runs.
  for (const auto& [hwnd, window] : LiveWindows()) {
    if (window->owner_ == hwnd_) owned.push_back(hwnd);
  }
  // Newest first, as a stack of dialogs unwinds.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    // Each handle is looked up again, since destroying one window also destroys the windows it
    // owns.
    if (WindowImplBase* window = FromHandle(*it)) window->DestroyNow();
  }
}

void WindowImplBase::DestroyNow() {
  // destroying_ stops re-entry from handlers that DestroyWindow runs.
  if (destroying_ || !hwnd_) return;
  destroying_ = true;
  // The owner is back before this window goes, so it is the one the user sees next.
  if (modal_owner_) {
    HWND owner = std::exchange(modal_owner_, nullptr);
    EnableWindow(owner, true);
    SetForegroundWindow(owner);
  }
  CloseOwnedWindows();
  // The host is unmapped and visible_ cleared before the handle goes, so the window vanishes at
  // once.
  if (host_) host_->SetMapped(false);
  visible_ = false;
  kit::DestroyWindow(hwnd_);  // WM_DESTROY, then the final message: this form may be gone after it
}

void WindowImplBase::OnDestroyed() {
  // This covers a window destroyed without DestroyNow, whose modal owner would otherwise stay
  // disabled.
  if (modal_owner_) EnableWindow(std::exchange(modal_owner_, nullptr), true);
  nim_comp::WindowsManager::GetInstance().UnRegisterWindow(class_name_, text_, this);
  LiveWindows().erase(hwnd_);
  if (GetForegroundWindow() == hwnd_) SetForegroundWindow(nullptr);
  // Dropping the host removes its native window; later host calls are skipped because of the null
  // checks.
  host_.reset();
  visible_ = false;
}

void WindowImplBase::OnFinalMessage(HWND) {
  // Deleted when the loop is next idle, never inside the dispatch that closed it. A loop that has stopped drops
  // the task, and with it the form.
  std::shared_ptr<WindowImplBase> owned(this);
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (loop) loop->PostTask([owned] {});
}

LRESULT WindowImplBase::Dispatch(const std::weak_ptr<nbase::WeakFlag>& alive, WindowImplBase* self, UINT message,
                                 WPARAM wParam, LPARAM lParam) {
  if (alive.expired()) return 0;
  LRESULT result = self->HandleMessage(message, wParam, lParam);
  // The flag is checked again after handling, because the handler may have deleted the form.
  if (message != WM_DESTROY || alive.expired()) return result;
  HWND hwnd = self->hwnd_;
  // final_message_sent_ makes sure OnFinalMessage runs at most once, even when the destructor
  // already set it.
  bool final_message = !self->final_message_sent_;
  self->final_message_sent_ = true;
  self->OnDestroyed();
  if (final_message) self->OnFinalMessage(hwnd);  // may delete the form
  return result;
}

void WindowImplBase::EnableInputOf(bool enabled) {
  EnableInput(enabled);
  // The kit's input state and the host's sensitivity are changed together, so native children also
  // stop taking input.
  if (host_) host_->SetSensitive(enabled);
}

bool EnableWindow(HWND hwnd, bool enable) {
  // A handle that is not a live kit window yields false and nothing changes.
  WindowImplBase* window = WindowImplBase::FromHandle(hwnd);
  if (!window) return false;
  window->EnableInputOf(enable);
  return true;
}

bool IsWindowEnabled(HWND hwnd) {
  WindowImplBase* window = WindowImplBase::FromHandle(hwnd);
  return window && window->IsInputEnabled();
}

}  // namespace ui
