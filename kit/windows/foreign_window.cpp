#include "kit/windows/foreign_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace kit::test {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

// _NET_WM_NAME (UTF-8) when the window has one, else WM_NAME.
std::string TitleOf(Display* display, Window window) {
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    std::unique_ptr<unsigned char, XFreer> owned(data);
    if (type == utf8 && format == 8) return std::string(reinterpret_cast<char*>(data), count);
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    std::unique_ptr<char, XFreer> owned(name);
    return name;
  }
  return {};
}

}  // namespace

std::optional<ForeignWindow> FindForeignWindow(std::string_view title_prefix) {
  DisplayConnection display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  const Window root = DefaultRootWindow(display.get());
  Window root_back = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), root, &root_back, &parent, &children, &count)) return std::nullopt;
  std::unique_ptr<Window, XFreer> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), children[i], &attributes) || attributes.map_state != IsViewable) continue;
    std::string title = TitleOf(display.get(), children[i]);
    if (!title.starts_with(title_prefix)) continue;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), children[i], root, 0, 0, &x, &y, &child);
    return ForeignWindow{children[i], std::move(title), {x, y, x + attributes.width, y + attributes.height}};
  }
  return std::nullopt;
}

void ClickForeignWindow(const ForeignWindow& window, ui::CPoint screen_point) {
  DisplayConnection display(XOpenDisplay(nullptr));
  if (!display) return;
  XRaiseWindow(display.get(), window.id);
  XSync(display.get(), False);
  XTestFakeMotionEvent(display.get(), -1, screen_point.x, screen_point.y, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  XSync(display.get(), False);
}

}  // namespace kit::test
