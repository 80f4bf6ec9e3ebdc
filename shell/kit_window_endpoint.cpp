#include "shell/kit_window_endpoint.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "platform/text/text.h"
#include "shell/window_messages.h"

namespace {

HWND ToHandle(std::uint64_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }
std::uint64_t FromHandle(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

constexpr std::chrono::milliseconds kActivationWait{5000};

// The outcome of an activation run on the window's thread; a task dropped unrun (the loop ended) reports false.
struct Activation {
  std::mutex lock;
  std::condition_variable finishedCv;
  bool finished = false;
  bool activated = false;

  void Finish(bool result) {
    std::lock_guard guard(lock);
    if (finished) return;
    finished = true;
    activated = result;
    finishedCv.notify_all();
  }
  bool Wait() {
    std::unique_lock guard(lock);
    return finishedCv.wait_for(guard, kActivationWait, [this] { return finished; }) && activated;
  }
};

class FinishOnDrop {
 public:
  explicit FinishOnDrop(std::shared_ptr<Activation> activation) : activation_(std::move(activation)) {}
  ~FinishOnDrop() { activation_->Finish(false); }
  FinishOnDrop(const FinishOnDrop&) = delete;
  FinishOnDrop& operator=(const FinishOnDrop&) = delete;

  Activation& activation() { return *activation_; }

 private:
  std::shared_ptr<Activation> activation_;
};

bool Contains(const std::vector<UINT>& messages, unsigned message) {
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class KitWindowsDelegate : public platform::ipc::WindowEndpointDelegate {
 public:
  KitWindowsDelegate(RemoteMessages accepted, std::function<void(HWND)> activate)
      : accepted_(std::move(accepted)), activate_(std::move(activate)) {}

  std::vector<platform::ipc::WindowInfo> TopLevelWindows() override {
    std::vector<platform::ipc::WindowInfo> windows;
    // Newest first, as the kit's own FindWindow answers.
    auto all = kit::EnumTopLevelWindows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) windows.push_back({FromHandle(it->hwnd), it->class_name, it->caption});
    return windows;
  }

  bool PostToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                    const std::optional<std::wstring>& text) override {
    if (!Contains(accepted_.posted, message) || !IsTopLevel(handle)) return false;
    if (text) return kit::PostMessage(ToHandle(handle), message, kit::MakeHeapText(*text), static_cast<LPARAM>(lParam));
    return kit::PostMessage(ToHandle(handle), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  }

  std::int64_t SendToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam, std::int64_t lParam) override {
    if (!Contains(accepted_.sent, message) || !IsTopLevel(handle)) return 0;
    return kit::SendMessage(ToHandle(handle), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  }

  // Window operations belong to the window's own thread. The caller waits for it, so the window is in front
  // before a hand-off that follows reaches it.
  bool Activate(std::uint64_t handle) override {
    if (!IsTopLevel(handle)) return false;
    if (!activate_) return true;
    const HWND hwnd = ToHandle(handle);
    auto activation = std::make_shared<Activation>();
    auto guard = std::make_shared<FinishOnDrop>(activation);
    auto run = [activate = activate_, hwnd, guard] {
      const bool open = kit::IsWindow(hwnd);
      if (open) activate(hwnd);
      guard->activation().Finish(open);
    };
    guard.reset();
    if (!nbase::ThreadManager::PostTask(kit::GetWindowThreadId(hwnd), std::move(run))) return false;
    return activation->Wait();
  }

  bool IsWindow(std::uint64_t handle) override { return IsTopLevel(handle); }

 private:
  // Only published windows may be reached from outside, never a child or a handle guessed by number.
  static bool IsTopLevel(std::uint64_t handle) {
    for (const kit::WindowInfo& window : kit::EnumTopLevelWindows()) {
      if (FromHandle(window.hwnd) == handle) return true;
    }
    return false;
  }

  RemoteMessages accepted_;
  std::function<void(HWND)> activate_;
};

}  // namespace

RemoteMessages HandOffMessages() { return {{WM_ZEDAROV_REMOTE_COMMAND}, {WM_ZEDAROV_SHARED_MEMORY}}; }

KitWindowEndpoint::KitWindowEndpoint(RemoteMessages accepted, std::function<void(HWND)> activate)
    : accepted_(std::move(accepted)), activate_(std::move(activate)) {}

KitWindowEndpoint::~KitWindowEndpoint() { Stop(); }

bool KitWindowEndpoint::Start() {
  return endpoint_.Start(std::make_shared<KitWindowsDelegate>(accepted_, activate_));
}

void KitWindowEndpoint::Stop() { endpoint_.Stop(); }
