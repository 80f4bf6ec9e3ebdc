#include "shell/kit_window_endpoint.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"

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
  bool IsFinished() {
    std::lock_guard guard(lock);
    return finished;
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

}  // namespace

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
    if (!IsTopLevel(handle)) return false;
    if (text) {
      return Contains(accepted_.postedTexts, message) &&
             kit::PostMessage(ToHandle(handle), message, kit::MakeHeapText(*text), static_cast<LPARAM>(lParam));
    }
    return Contains(accepted_.posted, message) &&
           kit::PostMessage(ToHandle(handle), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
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
    if (!TrackActivation(activation)) return false;
    auto guard = std::make_shared<FinishOnDrop>(activation);
    auto run = [activate = activate_, hwnd, guard] {
      // Refused while it waited: the requester already has its answer, and the endpoint is gone.
      if (guard->activation().IsFinished()) return;
      const bool open = kit::IsWindow(hwnd);
      if (open) activate(hwnd);
      guard->activation().Finish(open);
    };
    guard.reset();
    if (!nbase::ThreadManager::PostTask(kit::GetWindowThreadId(hwnd), std::move(run))) return false;
    return activation->Wait();
  }

  bool IsWindow(std::uint64_t handle) override { return IsTopLevel(handle); }

  // Answers every activation still waiting for a window's thread (not done) and refuses new ones. The endpoint is
  // stopping, maybe on that very thread, which then runs no task until the stop has returned.
  void RefuseActivations() {
    std::lock_guard guard(activationsLock_);
    refusingActivations_ = true;
    for (const std::weak_ptr<Activation>& waiting : waitingActivations_) {
      if (auto activation = waiting.lock()) activation->Finish(false);
    }
    waitingActivations_.clear();
  }

 private:
  bool TrackActivation(const std::shared_ptr<Activation>& activation) {
    std::lock_guard guard(activationsLock_);
    if (refusingActivations_) return false;
    std::erase_if(waitingActivations_, [](const std::weak_ptr<Activation>& waiting) { return waiting.expired(); });
    waitingActivations_.push_back(activation);
    return true;
  }

  // Only published windows may be reached from outside, never a child or a handle guessed by number.
  static bool IsTopLevel(std::uint64_t handle) {
    for (const kit::WindowInfo& window : kit::EnumTopLevelWindows()) {
      if (FromHandle(window.hwnd) == handle) return true;
    }
    return false;
  }

  RemoteMessages accepted_;
  std::function<void(HWND)> activate_;
  std::mutex activationsLock_;
  bool refusingActivations_ = false;
  std::vector<std::weak_ptr<Activation>> waitingActivations_;
};

RemoteMessages HandOffMessages() {
  return RemoteMessages{.posted = {WM_ZEDAROV_REMOTE_COMMAND}, .sent = {WM_ZEDAROV_SHARED_MEMORY}, .postedTexts = {}};
}

KitWindowEndpoint::KitWindowEndpoint(RemoteMessages accepted, std::function<void(HWND)> activate)
    : accepted_(std::move(accepted)), activate_(std::move(activate)) {}

KitWindowEndpoint::~KitWindowEndpoint() { Stop(); }

bool KitWindowEndpoint::Start() {
  Stop();
  delegate_ = std::make_shared<KitWindowsDelegate>(accepted_, activate_);
  return endpoint_.Start(delegate_);
}

// Stopped on the windows' own thread (a window's close, the thread's clean-up), a request waiting for that thread
// could never end while the stop waits for it: a send is served by the pumping wait, an activation (plain work for
// that thread) is answered at once.
void KitWindowEndpoint::Stop() {
  if (!delegate_) return;
  delegate_->RefuseActivations();
  endpoint_.Stop(kit::WaitWithMessagePump);
  delegate_.reset();
}
