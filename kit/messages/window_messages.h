#pragma once
// Window handles and window messages with the Win32 meanings the program relies on.
//
// Every kit window gets a handle from the process's window directory (class name, caption, owning thread). Its
// window procedure always runs on the owning thread:
//  - PostMessage queues to that thread's loop and returns at once (false when the window is gone);
//  - SendMessage runs the procedure and blocks the caller until it returns: directly when the caller is the owning
//    thread, otherwise through the owner's loop, where sends are served before posted work. While a caller waits,
//    its own thread keeps serving messages sent to its windows, so two threads sending to each other do not
//    deadlock. A window that is gone (or goes while the send waits) gives 0.
//  - A posted heap text travels as an owned payload, owned by the kit, not by the receiver: the procedure reads it
//    through wParam during the call and may take it with TakeHeapText to keep it; otherwise the kit frees it when
//    the procedure returns, and whenever the post fails or the window is destroyed with the message still queued.
//    A procedure never deletes wParam itself: that would free the text twice.
// Cross-process delivery (a second instance finding the main window) sits on top: the glue enumerates or watches
// top-level windows to publish them and calls PostMessage/SendMessage from its own thread for what arrives.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/win_defs.h"

namespace kit {

using WindowProc = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

struct WindowSpec {
  std::wstring class_name;
  std::wstring caption;
  WindowProc proc;
  bool top_level = true;  // child windows are neither found, enumerated nor reached by broadcasts
};

struct WindowInfo {
  HWND hwnd = nullptr;
  std::wstring class_name;
  std::wstring caption;
  int thread_id = -1;  // managed id of the owning thread, -1 when unmanaged
};

// Creates a handle owned by the calling thread, which must run a nbase::MessageLoop (null otherwise, once that loop
// has ended, or without a procedure). Windows still open when their loop ends are destroyed then, as DestroyWindow
// does.
HWND CreateWindowHandle(WindowSpec spec);
// On the owning thread only: sends WM_DESTROY, then removes the handle; queued posts are freed, waiting senders get 0,
// timers stop.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
bool IsWindowOnCurrentThread(HWND hwnd);
int GetWindowThreadId(HWND hwnd);  // managed id, -1 when unmanaged or gone

// The new caption is the window's text at once; the window's procedure then gets WM_SETTEXT (sent).
bool SetWindowText(HWND hwnd, std::wstring_view caption);
std::wstring GetWindowText(HWND hwnd);
std::wstring GetClassName(HWND hwnd);

// Newest top-level window whose class and caption match (case-insensitive, as Win32); nullopt matches anything.
HWND FindWindow(std::optional<std::wstring_view> class_name, std::optional<std::wstring_view> caption);
std::vector<WindowInfo> EnumTopLevelWindows();  // oldest first

enum class DirectoryEvent { kCreated, kDestroyed, kCaptionChanged };
using DirectoryObserver = std::function<void(DirectoryEvent event, const WindowInfo& window)>;
// Observers run on the thread that made the change, after the directory's lock is released; top-level windows only.
int AddDirectoryObserver(DirectoryObserver observer);
void RemoveDirectoryObserver(int cookie);

using HeapText = std::unique_ptr<std::wstring>;
inline HeapText MakeHeapText(std::wstring text) { return std::make_unique<std::wstring>(std::move(text)); }

// HWND_BROADCAST posts to every top-level window (true even when there is none).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// wParam carries the text (a std::wstring*); a broadcast cannot carry one (false, text freed).
bool PostMessage(HWND hwnd, UINT message, HeapText text, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Inside a procedure handling a posted heap text: takes ownership of it. Null for anything else (a plain wParam, a
// text already taken, a message handled further out).
HeapText TakeHeapText(WPARAM wParam);

// Same name (case-insensitive) → same number, from kFirstRegisteredMessage up; 0 for an empty name.
UINT RegisterWindowMessage(std::wstring_view name);

// WM_TIMER(id) reaches the procedure on its own thread every `elapse_ms` (at least USER_TIMER_MINIMUM) until killed;
// setting an id again replaces it. Returns the id, 0 on failure (gone window, id 0).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Waits up to `timeout` for `done`, serving messages sent to the calling thread's windows meanwhile (posted work
// waits). `done` is checked whenever a send was served and at least every few milliseconds. True when done.
bool WaitWithMessagePump(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace kit
