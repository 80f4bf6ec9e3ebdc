/*
 * Helpers that let tests drive a GTK and WebKitGTK browser on X11 inside the test process: a
 * toplevel window to hold a browser widget and save it as a PNG, a named script-message channel
 * from a page to a callback with replies run as script, and an emission hook that reports user
 * messages reaching any web view. Other functions inspect widgets, send synthetic clicks, drags
 * and context-menu signals, find and kill the web processes this process started, and pick a
 * loopback port. The drag helper pumps the default main context between X events through Settle,
 * so the toolkit takes in each step before the next. The widget functions need GTK set up first.
 */
#include "browser/browser_test_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "browser/process_message_codec.h"

// Xlib's macros (None, Bool, True…) would clash with the headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace cefrt {

// Passes no arguments, so no command line options are read; returns false when no display can be
// opened.
bool InitToolkitForTests() { return gtk_init_check(nullptr, nullptr); }

// Shown at once so the window gets a GdkWindow, which SavePng needs; a null widget leaves it
// empty.
BrowserTestWindow::BrowserTestWindow(void* widget, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (widget) gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(widget));
  gtk_widget_show_all(window);
  window_ = window;
}

BrowserTestWindow::~BrowserTestWindow() {
  GtkWidget* window = GTK_WIDGET(window_);
  // The browser owns its widget: take it out before the window goes.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) gtk_container_remove(GTK_CONTAINER(window), child);
  gtk_widget_destroy(window);
}

// Reads the window's pixels at its allocated size; returns false when it has no GdkWindow yet or
// the capture or save fails.
bool BrowserTestWindow::SavePng(const std::string& path) const {
  GtkWidget* window = GTK_WIDGET(window_);
  GdkWindow* surface = gtk_widget_get_window(window);
  if (!surface) return false;
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gtk_widget_get_allocated_width(window),
                                                  gtk_widget_get_allocated_height(window));
  if (!picture) return false;
  const bool saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

// Holds a reference to the view until the destructor, and connects to the detailed signal so only
// messages posted to this handler name reach on_message_, as a string, with a null conversion
// given as "".
PlainMessageChannel::PlainMessageChannel(void* widget, const std::string& name,
                                         std::function<void(const std::string&)> on_message)
    : view_(g_object_ref(widget)), name_(name), on_message_(std::move(on_message)) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_));
  const std::string signal = "script-message-received::" + name_;
  handler_id_ = g_signal_connect(content, signal.c_str(),
                                 G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                                   JSCValue* value = webkit_javascript_result_get_js_value(result);
                                   char* text = jsc_value_to_string(value);
                                   static_cast<PlainMessageChannel*>(self)->on_message_(text ? text : "");
                                   g_free(text);
                                 }),
                                 this);
  webkit_user_content_manager_register_script_message_handler(content, name_.c_str());
}

// The handler is disconnected before the name is unregistered and the view released, so no message
// can call into a destroyed channel.
PlainMessageChannel::~PlainMessageChannel() {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_));
  g_signal_handler_disconnect(content, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler(content, name_.c_str());
  g_object_unref(view_);
}

// No world, source URI, cancellable or callback is given, so the script's result and errors are
// dropped.
void PlainMessageChannel::Reply(const std::string& script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

UserMessageArrivals::UserMessageArrivals(Sender sender, Arrival on_arrival)
    : sender_(sender), on_arrival_(std::move(on_arrival)) {
  // The class must exist before its signal can be looked up.
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  signal_id_ = g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW);
  // An emission hook sees this signal on every web view, not one instance; values[0] is the view
  // and values[1] the message, and returning TRUE keeps the hook installed.
  hook_id_ = g_signal_add_emission_hook(
      signal_id_, 0,
      +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer self) -> gboolean {
        auto* message = count > 1 ? WEBKIT_USER_MESSAGE(g_value_get_object(&values[1])) : nullptr;
        if (!message) return TRUE;
        auto* arrivals = static_cast<UserMessageArrivals*>(self);
        const char* name = webkit_user_message_get_name(message);
        std::optional<DecodedMessage> decoded;
        // Parameters are decoded only for the read sender; otherwise, or when decoding fails, the
        // URL passed on is "".
        if (arrivals->sender_ == Sender::kRead)
          decoded = DecodeProcessMessage(name, webkit_user_message_get_parameters(message));
        arrivals->on_arrival_(name ? name : "", decoded ? decoded->origin.url : "");
        return TRUE;
      },
      this, nullptr);
}

// Removing the hook keeps later emissions from calling into freed arrivals.
UserMessageArrivals::~UserMessageArrivals() { g_signal_remove_emission_hook(signal_id_, hook_id_); }

// Lists direct children of this process whose command name starts with "WebKitWebProces"; the
// kernel keeps only 15 characters of it. A /proc that can't be read gives an empty list.
std::vector<pid_t> RenderProcessIds() {
  std::vector<pid_t> ids;
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // For "1234 (WebKitWebProces) S 1000 ..." comm is "WebKitWebProces", state 'S' and parent
    // 1000, so pid 1234 is kept when this process is 1000.
    if (parent == self && comm.rfind("WebKitWebProces", 0) == 0) ids.push_back(std::stoi(name));
  }
  return ids;
}

WidgetPlacement PlacementOf(void* widget) {
  GtkAllocation seen{};
  gtk_widget_get_allocation(GTK_WIDGET(widget), &seen);
  return WidgetPlacement{seen.x, seen.y, seen.width, seen.height, gtk_widget_get_mapped(GTK_WIDGET(widget)) == TRUE};
}

bool IsWidgetSensitive(void* widget) { return gtk_widget_is_sensitive(GTK_WIDGET(widget)) == TRUE; }

bool WidgetHasFocus(void* widget) { return gtk_widget_has_focus(GTK_WIDGET(widget)) == TRUE; }

// Press then release of button 1 at x, y in the widget's GdkWindow; the release carries the
// button-1 mask as still held.
void ClickWidget(void* widget, int x, int y) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(widget));
  gdk_test_simulate_button(target, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(target, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
}

// Emits the view's context-menu signal with a two-item menu and no event or hit test; a handler
// may drop items, and items_left tells how many remain.
bool FireContextMenu(void* web_view, unsigned& items_left) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
  gboolean handled = FALSE;
  g_signal_emit_by_name(web_view, "context-menu", menu, nullptr, nullptr, &handled);
  items_left = webkit_context_menu_get_n_items(menu);
  g_object_unref(menu);
  return handled == TRUE;
}

namespace {

// Lets the toolkit, and through it the render process, take in what the X server delivered.
void Settle(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

bool DragInWidget(void* widget, int from_x, int from_y, int to_x, int to_y) {
  GtkWidget* target = GTK_WIDGET(widget);
  GtkWidget* toplevel = gtk_widget_get_toplevel(target);
  GdkWindow* surface = gtk_widget_get_window(toplevel);
  Display* x = GDK_IS_X11_DISPLAY(gdk_display_get_default())
                   ? gdk_x11_display_get_xdisplay(gdk_display_get_default())
                   : nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  // Needs an X11 display, a toplevel GdkWindow, a mapped widget and the XTest extension; otherwise
  // it returns false and sends nothing.
  if (!x || !surface || !gtk_widget_get_mapped(target) || !XTestQueryExtension(x, &event, &error, &major, &minor))
    return false;
  int origin_x = 0, origin_y = 0, in_x = 0, in_y = 0;
  gdk_window_get_origin(surface, &origin_x, &origin_y);
  // Points are given in widget coordinates and moved to screen ones: toplevel origin plus widget
  // offset plus point.
  gtk_widget_translate_coordinates(target, toplevel, 0, 0, &in_x, &in_y);
  auto move = [&](int px, int py) {
    XTestFakeMotionEvent(x, -1, origin_x + in_x + px, origin_y + in_y + py, CurrentTime);
    XFlush(x);
    Settle(std::chrono::milliseconds(15));
  };
  move(from_x, from_y);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  Settle(std::chrono::milliseconds(50));
  constexpr int kSteps = 12;
  // Twelve even steps in integer arithmetic: from x 0 to 100, step 1 lands at 100 * 1 / 12 = 8 and
  // step 12 at 100.
  for (int i = 1; i <= kSteps; ++i)
    move(from_x + (to_x - from_x) * i / kSteps, from_y + (to_y - from_y) * i / kSteps);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  Settle(std::chrono::milliseconds(100));
  return true;
}

// SIGKILL can't be caught, so the process ends without running its own cleanup.
void KillRenderProcess(pid_t pid) { ::kill(pid, SIGKILL); }

int UnusedLoopbackPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 from the zeroed address lets the kernel choose a free port, which getsockname reads
  // back before the socket is closed.
  socklen_t size = sizeof(address);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(socket);
  return ntohs(address.sin_port);
}

}  // namespace cefrt
