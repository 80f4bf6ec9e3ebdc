#pragma once
// ui::WindowImplBase: a form's window with a life. Create gives it a handle of the window directory (so FindWindow,
// posted and sent messages reach it), builds its skin, registers it, arranges and calls InitWindow before any show.
// Closing posts WM_CLOSE; unless OnClose keeps the window, the owner of a fake-modal window gets its input back and
// comes to the front, owned windows close first, the host goes, the handle is destroyed (WM_DESTROY) and
// OnFinalMessage runs, whose default deletes the form at idle. After Create the kit owns the form: openers keep
// handles and look windows up with FromHandle or the WindowsManager.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/render/bitmap.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/control_ref.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/window.h"
#include "kit/windows/window_host.h"

namespace kit {
class ImageCache;
}

namespace ui {

// Kept so form classes can list it among their bases; the kit asks nothing of it.
class IUIMessageFilter {
 public:
  virtual ~IUIMessageFilter() = default;
};

class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // `window_text` is also the title the desktop shows for the window (kept in step by kit::SetWindowText).
  // `rect` empty: the skin's size plus the shadow band, at (0,0); otherwise the outer rect as given (physical).
  // Sizes given here, by Resize and by SetWindowPos are bounded by the work area of the window's monitor.
  HWND Create(HWND owner, const std::wstring& window_text, std::uint32_t style, std::uint32_t ex_style,
              bool layered = true, const UiRect& rect = {});
  HWND GetHWND() const { return hwnd_; }
  HWND GetOwner() const { return owner_; }
  // The live kit window of a handle; null once it is destroyed.
  static WindowImplBase* FromHandle(HWND hwnd);

  // Sends WM_SHOWWINDOW before a change of the visible state; nothing when the state stays. Inside that message
  // further calls only activate.
  void ShowWindow(bool show = true, bool take_focus = true);
  bool IsWindowVisible() const { return visible_; }
  // Visible, or on its way: its WM_SHOWWINDOW for a show is being handled.
  bool IsShownOrBeingShown() const { return visible_ || being_shown_; }
  // Shows with focus after disabling `owner`; the owner is enabled and fronted again when this window goes.
  void ShowModalFake(HWND owner);
  void CenterWindow();
  // Outer geometry in screen physical pixels, the shadow band included unless asked otherwise.
  UiRect GetWindowRect(bool include_shadow = true) const;
  // Client points are relative to the outer rect's top-left (the shadow band is part of the client area).
  CPoint ClientToScreen(CPoint client_point) const;
  CPoint ScreenToClient(CPoint screen_point) const;
  bool SetWindowPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags);
  void Resize(int width, int height, bool need_dpi_scale = true);
  void SetShadowAttached(bool attached);

  void Close(UINT code = IDOK) override;
  void Minimize() override;
  void Restore() override;
  bool IsMinimized() const;

  // The window as it looks now, painted offscreen: the whole outer rect, or the content only.
  kit::Image PaintToImage(bool include_shadow = true);
  // Paints the whole outer rect (band and content) through `context`, the way a host's draw and PaintToImage do.
  // The whole window, or what lies in `paint_rect` (client coordinates; the context clips to it already).
  void PaintWindow(IRenderContext& context, const std::optional<UiRect>& paint_rect = std::nullopt);
  kit::RenderOptions GetRenderOptions();
  // Pictures every window paints with (the skin archive's cache); null paints no pictures.
  static void SetImageCache(kit::ImageCache* images);
  // The program's icon, which every window carries on the desktop (taskbar, window list); empty: none.
  static void SetProgramIcon(kit::Image picture);

  // Text from the input method: a commit lands in the focused rich edit (one text change), or arrives as WM_CHAR
  // runs elsewhere; the preedit shows at the edit's caret without being part of its text.
  void DeliverImeCommit(const std::wstring& text);
  void DeliverImePreedit(const std::wstring& text);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  kit::WindowHost* GetHost() const { return host_.get(); }
  // Client rects where a native child (the browser view) shows its own drawing over the kit's.
  std::vector<UiRect> GetShownNativeChildRects();
  // The host reports where it went when something outside the kit moved it (the window manager ending a caption
  // drag): positions taken from the window from now on start there. The host is not placed again.
  void OnHostMoved(CPoint outer_top_left) { position_ = outer_top_left; }
  // The host has put a paint of the window on the screen: the screen shows the window as it is laid out now.
  void OnHostPainted() { OnPaintShown(); }
  // The host's tooltip pop-up near the pointer, inside the work area of the monitor the pointer is on.
  void ShowToolTip(const std::wstring& text, CPoint client_point) override;
  void HideToolTip() override;

 protected:
  virtual std::wstring GetWindowClassName() const = 0;
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  // A window the kit builds itself (no skin file in the archive) gives its skin text here instead.
  virtual std::optional<std::string> GetSkinXml() { return std::nullopt; }
  virtual void InitWindow() {}
  virtual Control* CreateControl(const std::wstring&) { return nullptr; }
  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT, WPARAM, LPARAM, bool& handled) { handled = false; return 0; }
  virtual LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, bool& handled) { handled = false; return 0; }
  // The handle is gone; the default deletes the form once the loop is idle.
  virtual void OnFinalMessage(HWND hwnd);
  // After each paint the host put on the screen (offscreen pictures do not count).
  virtual void OnPaintShown() {}
  void OnArranged() override;
  void OnInvalidated(const UiRect& rect) override;
  void OnPointerInput(CPoint client_point) override;

 private:
  static LRESULT Dispatch(const std::weak_ptr<nbase::WeakFlag>& alive, WindowImplBase* self, UINT message,
                          WPARAM wParam, LPARAM lParam);
  void LoadSkinFile();
  void MapAfterDispatch();
  // A window never outgrows the work area of the monitor it is on: its content shrinks so the outer rect fits.
  void FitInWorkArea();
  void PlaceHost();
  void DestroyNow();
  void OnDestroyed();
  void CloseOwnedWindows();
  void EnableInputOf(bool enabled);
  void CreateNativeChildren(Control* control);

  friend bool EnableWindow(HWND hwnd, bool enable);

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HWND modal_owner_ = nullptr;
  std::wstring class_name_;
  std::wstring text_;
  std::unique_ptr<kit::WindowHost> host_;
  std::vector<std::pair<ControlRef, kit::NativeWidget>> native_children_;
  CPoint position_;  // outer top-left on the screen
  bool visible_ = false;
  bool in_show_message_ = false;
  bool being_shown_ = false;
  bool destroying_ = false;
  bool final_message_sent_ = false;
};

// Paints a window's whole outer rect through `context`: the shadow band (the skin's picture, 9-sliced over the outer
// rect, else the kit's gradient), then the content clipped to its rounded corners. Every host's draw and every
// offscreen picture of a window go through here.
void PaintWindowFrame(Window& window, IRenderContext& context,
                      const std::optional<UiRect>& paint_rect = std::nullopt);

// A disabled window takes no mouse or key input (none is even generated) and its native children none either; it
// still paints. False for a handle that is no live kit window.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

}  // namespace ui
