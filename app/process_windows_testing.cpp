/*
 * Lets tests list a process's top-level windows and click on the screen through the X server. Each
 * call opens its own connection to the default display, and DisplayHandle closes it on return.
 * Replies that Xlib allocates are released with XFree through XFreer. ProcessWindows walks the
 * root's direct children and keeps the viewable ones whose _NET_WM_PID matches.
 */
#include "app/process_windows_testing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace vztest {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

bool HasPid(Display* display, Window window, Atom pid_atom, int pid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* raw = nullptr;
  // Reads one 32-bit CARDINAL item from offset 0. A window without the property gives no data, and
  // so false.
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &raw) !=
      Success) {
    return false;
  }
  std::unique_ptr<unsigned char, XFreer> data(raw);
  return data && type == XA_CARDINAL && format == 32 && count == 1 &&
         static_cast<int>(*reinterpret_cast<unsigned long*>(data.get())) == pid;
}

}  // namespace

std::vector<ScreenRect> ProcessWindows(int pid) {
  std::vector<ScreenRect> windows;
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) return windows;
  const Window root = DefaultRootWindow(display.get());
  // With only_if_exists True, an atom that no client ever created means no window can carry it, so
  // the empty list is returned at once.
  const Atom pid_atom = XInternAtom(display.get(), "_NET_WM_PID", True);
  if (pid_atom == None) return windows;
  Window root_return = 0;
  Window parent = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), root, &root_return, &parent, &raw_children, &count)) return windows;
  std::unique_ptr<Window, XFreer> children(raw_children);
  for (unsigned int i = 0; i < count; ++i) {
    const Window window = raw_children[i];
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable) continue;
    if (!HasPid(display.get(), window, pid_atom, pid)) continue;
    windows.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
  }
  return windows;
}

bool ClickAtScreenPoint(int x, int y) {
  DisplayHandle display(XOpenDisplay(nullptr));
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!display || !XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) return false;
  // Moves the pointer on the default screen, then presses and releases button 1.
  XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  // Waits until the server has handled the events before the connection closes.
  XSync(display.get(), False);
  return true;
}

}  // namespace vztest
