#pragma once
// For tests of code above the runtime: a plain toolkit window to show a browser's widget in, a picture of what it
// shows, and the ids of the render processes this program has started (so a test can make one crash for real).

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cefrt {

// Opens the display; false without one.
bool InitToolkitForTests();

class BrowserTestWindow {
 public:
  BrowserTestWindow(void* widget, int width, int height);
  ~BrowserTestWindow();
  BrowserTestWindow(const BrowserTestWindow&) = delete;
  BrowserTestWindow& operator=(const BrowserTestWindow&) = delete;

  // Writes what the window shows on screen as a PNG; false when it could not be read.
  bool SavePng(const std::string& path) const;

 private:
  void* window_;
};

// The plainest round trip WebKit offers, to compare the bridge with: a page posts to
// window.webkit.messageHandlers.<name>, and `on_message` (UI thread) gets the posted value as text; Reply then runs
// `script` in the page. Lives as long as the browser widget it was made for.
class PlainMessageChannel {
 public:
  PlainMessageChannel(void* widget, const std::string& name, std::function<void(const std::string&)> on_message);
  ~PlainMessageChannel();
  PlainMessageChannel(const PlainMessageChannel&) = delete;
  PlainMessageChannel& operator=(const PlainMessageChannel&) = delete;
  void Reply(const std::string& script);

 private:
  void* view_;
  std::string name_;
  std::function<void(const std::string&)> on_message_;
  unsigned long handler_id_ = 0;
};

// Calls `on_arrival` (UI thread) with the name of each message a render process sends to any web view and, when
// asked for, the address of the frame that sent it, before the view's own handlers run: the moment WebKit hands
// the message to the program.
class UserMessageArrivals {
 public:
  enum class Sender { kIgnored, kRead };
  using Arrival = std::function<void(const std::string& name, const std::string& sender_url)>;
  UserMessageArrivals(Sender sender, Arrival on_arrival);
  ~UserMessageArrivals();
  UserMessageArrivals(const UserMessageArrivals&) = delete;
  UserMessageArrivals& operator=(const UserMessageArrivals&) = delete;

 private:
  Sender sender_;
  Arrival on_arrival_;
  unsigned signal_id_ = 0;
  unsigned long hook_id_ = 0;
};

// Direct children of this process that are WebKit web processes.
std::vector<pid_t> RenderProcessIds();
// Ends one of them at once, as a crash would.
void KillRenderProcess(pid_t pid);

// What the toolkit says of a browser's widget, for tests that place it in windows of their own.
struct WidgetPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
};
WidgetPlacement PlacementOf(void* widget);
bool IsWidgetSensitive(void* widget);
bool WidgetHasFocus(void* widget);
// A press and release of the first button at (x, y) of the widget, through the X server.
void ClickWidget(void* widget, int x, int y);
// A user's drag with the first button from (from_x, from_y) to (to_x, to_y) of the widget: real pointer input
// (XTest), in small steps with the toolkit's events handled between them. False without XTest or a shown widget.
bool DragInWidget(void* widget, int from_x, int from_y, int to_x, int to_y);
// Fires the web view's context-menu signal with a menu of two items; `items_left` is what the menu holds after the
// handlers ran. Returns whether a handler took the event (so WebKit would show nothing).
bool FireContextMenu(void* web_view, unsigned& items_left);

// A loopback port nothing listens on: the kernel's choice of a free one, let go again.
int UnusedLoopbackPort();

}  // namespace cefrt
