#pragma once
// Publishes this process's kit windows to other processes: look-ups by class and caption answer from the
// kit's window directory, and what arrives is posted or sent to the window on its own thread. A text that comes
// with a post becomes a kit heap text in wParam, owned by the kit as every posted heap text is.

#include <functional>
#include <memory>
#include <vector>

#include "kit/win_defs.h"
#include "platform/ipc/window_endpoint.h"

// The messages another process may deliver, each in one list. A message whose wParam is a pointer inside this
// process (an UninstallEntry, a row, a text) must never arrive with a number from outside, which would become an
// address; nor may a text ride on a message that takes a number, where the receiver would see the text's address.
struct RemoteMessages {
  std::vector<UINT> posted;       // wParam and lParam are plain numbers; a post that brings a text is refused
  std::vector<UINT> sent;         // plain numbers, as for posted
  std::vector<UINT> postedTexts;  // wParam is the heap text that must come with the post; lParam a number
};

// What a second instance delivers: the posted page command and the sent shared-area announcement, numbers only.
RemoteMessages HandOffMessages();

class KitWindowsDelegate;

class KitWindowEndpoint {
 public:
  // `activate` restores a window and brings it to the front (the window kit's operation); it runs on the
  // window's managed thread while the requester waits. Without it an activation request only reports whether
  // the window exists.
  explicit KitWindowEndpoint(RemoteMessages accepted = HandOffMessages(), std::function<void(HWND)> activate = {});
  ~KitWindowEndpoint();
  KitWindowEndpoint(const KitWindowEndpoint&) = delete;
  KitWindowEndpoint& operator=(const KitWindowEndpoint&) = delete;

  bool Start();
  // Sends from other processes that already wait for the calling thread are served (their handlers run here)
  // before it returns; activations still waiting are answered "not done"; anything that arrives later is refused.
  void Stop();

 private:
  RemoteMessages accepted_;
  std::shared_ptr<KitWindowsDelegate> delegate_;
  std::function<void(HWND)> activate_;
  platform::ipc::WindowEndpoint endpoint_;
};
