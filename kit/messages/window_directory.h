#pragma once
// The process's window directory (inside of the messages code; code above uses window_messages.h). Handles are
// numbers handed out once; an entry knows its class, caption, procedure, owning loop and timers. Entries are shared
// so a procedure that destroys its own window keeps running on a live entry until it returns.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/loop_core.h"

namespace kit::internal {

struct WindowEntry {
  HWND hwnd = nullptr;
  std::wstring class_name;  // guarded by the directory lock, like everything below that can change
  std::wstring caption;
  WindowProc proc;
  bool top_level = true;
  bool destroying = false;
  std::thread::id owner;
  int thread_id = -1;
  std::shared_ptr<nbase::internal::LoopCore> loop;
  std::map<UINT_PTR, std::uint64_t> timers;  // id → generation of the live arming
};

class WindowDirectory {
 public:
  static WindowDirectory& Get();

  HWND Add(WindowSpec spec, std::shared_ptr<nbase::internal::LoopCore> loop, int thread_id);
  // Null when the handle is unknown, removed, or its loop has stopped.
  std::shared_ptr<WindowEntry> Find(HWND hwnd);
  std::shared_ptr<WindowEntry> Remove(HWND hwnd);
  bool BeginDestroy(HWND hwnd);  // false when already being destroyed
  bool SetCaption(HWND hwnd, std::wstring_view caption);
  WindowInfo Describe(const WindowEntry& entry);
  std::vector<std::shared_ptr<WindowEntry>> TopLevel();  // oldest first
  // Every window of one loop, child windows too, newest first; also when the loop has stopped.
  std::vector<std::shared_ptr<WindowEntry>> OwnedBy(const nbase::internal::LoopCore* loop);

  // Timers: the arming generation, 0 when the window is gone.
  std::uint64_t ArmTimer(HWND hwnd, UINT_PTR id);
  bool DisarmTimer(HWND hwnd, UINT_PTR id);
  bool IsTimerCurrent(HWND hwnd, UINT_PTR id, std::uint64_t generation);

  int AddObserver(DirectoryObserver observer);
  void RemoveObserver(int cookie);
  void Notify(DirectoryEvent event, const WindowInfo& window);

 private:
  WindowDirectory() = default;

  std::mutex lock_;
  std::map<std::uintptr_t, std::shared_ptr<WindowEntry>> windows_;  // keys grow: iteration is creation order
  std::uintptr_t next_handle_ = 0x10000;
  std::uint64_t next_generation_ = 1;

  std::mutex observers_lock_;
  std::map<int, std::shared_ptr<DirectoryObserver>> observers_;
  int next_cookie_ = 1;
};

inline std::uintptr_t HandleKey(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// Runs the procedure with `payload` (a posted heap text) visible to TakeHeapText; the text is freed afterwards
// unless taken.
LRESULT CallWindowProc(const WindowEntry& entry, UINT message, WPARAM wParam, LPARAM lParam, HeapText payload = nullptr);

}  // namespace kit::internal
