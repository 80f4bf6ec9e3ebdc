#pragma once
// Publishes this process's kit windows to other processes: look-ups by class and caption answer from the
// kit's window directory, and what arrives is posted or sent to the window on its own thread. A posted text
// becomes a kit heap text, freed by the kit when the window is gone.

#include <functional>
#include <memory>
#include <vector>

#include "kit/win_defs.h"
#include "platform/ipc/window_endpoint.h"

// The messages another process may deliver. Only messages whose parameters are plain numbers to the receiver
// belong here: a message whose wParam is a pointer inside this process (an UninstallEntry, a heap text, a row)
// would make a number from outside into an address.
struct RemoteMessages {
  std::vector<UINT> posted;
  std::vector<UINT> sent;
};

// What a second instance delivers: the posted page command and the sent shared-area announcement.
RemoteMessages HandOffMessages();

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
  void Stop();

 private:
  RemoteMessages accepted_;
  std::function<void(HWND)> activate_;
  platform::ipc::WindowEndpoint endpoint_;
};
