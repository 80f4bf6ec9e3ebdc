#pragma once
// kit::WindowHost: what stands behind one kit window on the screen (a GTK toplevel) or in memory (the headless
// host). The window life cycle drives it; geometry is the outer rect in screen physical pixels, shadow band
// included. Hosts are made by the process's factory, chosen before the first window is created.

#include <cstdint>
#include <memory>
#include <string>

#include "kit/render/bitmap.h"
#include "kit/render/ui_types.h"
#include "kit/ui/native_child_control.h"

namespace ui {
class WindowImplBase;
}

namespace kit {

struct HostWindowOptions {
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  bool layered = false;
  std::wstring title;  // the kit's window text
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual void SetOuterRect(const ui::UiRect& rect) = 0;
  virtual ui::UiRect GetOuterRect() const = 0;
  virtual void SetMapped(bool mapped) = 0;
  virtual bool IsMapped() const = 0;
  // Raises and activates the window.
  virtual void Present() = 0;
  // The title the desktop shows for the window (taskbar, window list) and its icon (empty: none of its own).
  virtual void SetTitle(const std::wstring& /*title*/) {}
  virtual void SetIcon(const ui::Bitmap& /*picture*/) {}
  // An insensitive window (and its native children) takes no input; it still paints.
  virtual void SetSensitive(bool sensitive) = 0;
  virtual void SetKeepAbove(bool above) = 0;
  virtual void SetTransientFor(WindowHost* owner) = 0;
  virtual void SetIconified(bool iconified) = 0;
  virtual bool IsIconified() const = 0;
  // A press on the caption strip that nothing consumed: the window follows the pointer until release.
  virtual void BeginMoveDrag(ui::CPoint client_point) = 0;
  virtual void QueueRepaint() = 0;
  // Only that client rect needs painting again; a host that cannot tell paints it all.
  virtual void QueueRepaintRect(const ui::UiRect& /*client_rect*/) { QueueRepaint(); }
  // A native child (the browser view) at a client rect, shown or hidden; it stacks above the kit's painting and
  // takes no input while the window is insensitive.
  virtual void PlaceNativeChild(NativeWidget widget, const ui::UiRect& rect, bool visible) = 0;
  // A tooltip pop-up with `text` at a screen rect the window already placed (inside the work area), and its end.
  virtual void ShowToolTip(const std::wstring& /*text*/, const ui::UiRect& /*screen_rect*/) {}
  virtual void HideToolTip() {}
  // While on, every pointer press and motion of the display comes to this window, at client points that may lie
  // outside it: how a pop-up sees the press elsewhere that dismisses it, before any other window takes it. Ends
  // when the window is unmapped. Hosts without a display have nothing to grab.
  virtual void SetPointerGrab(bool) {}
};

class WindowHostFactory {
 public:
  virtual ~WindowHostFactory() = default;
  virtual std::unique_ptr<WindowHost> CreateHost(ui::WindowImplBase& window, const HostWindowOptions& options) = 0;
};

// The factory every later window is created with; null restores the headless one.
void SetWindowHostFactory(std::shared_ptr<WindowHostFactory> factory);
WindowHostFactory& GetWindowHostFactory();

}  // namespace kit
