/*
 * Hands the dialog's links to the engine manager on a worker thread. Results are kept in a Shared
 * block that the handover and the thread both hold by shared_ptr, so it lives as long as either of
 * them. Every change goes through Shared::Change, which edits Progress under the lock and then
 * posts the window's message. The window reads copies of the progress through Snapshot.
 */
#include "downloads/engine_link_handover.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "kit/messages/window_messages.h"

namespace {

// Raised when Run starts and lowered when it returns, stopped or not.
std::atomic<int> runningThreads{0};

}  // namespace

struct EngineLinkHandover::Shared {
  std::vector<std::wstring> links;
  std::wstring folder;
  HWND window = nullptr;
  UINT message = 0;
  mutable std::mutex lock;
  Progress progress;  // guarded by lock

  void Change(const std::function<void(Progress&)>& change) {
    {
      std::lock_guard guard(lock);
      change(progress);
    }
    // The post comes after the lock is released, so a window reading Snapshot on this message does
    // not wait for the thread.
    kit::PostMessage(window, message, 0, 0);
  }
};

EngineLinkHandover::EngineLinkHandover(CAria2TaskMgr& manager, std::vector<std::wstring> links, std::wstring folder,
                                       HWND window, UINT message)
    : shared_(std::make_shared<Shared>()) {
  // There is one result slot per link, sized before the links are moved into Shared.
  shared_->progress.results.resize(links.size());
  shared_->links = std::move(links);
  shared_->folder = std::move(folder);
  shared_->window = window;
  shared_->message = message;
  // The manager is captured by reference, while Shared is captured by a shared_ptr copy that keeps
  // it alive for the thread.
  thread_ = platform::ThreadHandle::Create([&manager, shared = shared_] { Run(manager, shared); });
  if (!thread_) {
    // No thread, no engine to be had: every link stays with the dialog.
    shared_->Change([](Progress& progress) {
      for (auto& result : progress.results) result = EngineAddResult::kEngineDown;
      progress.done = true;
    });
  }
}

EngineLinkHandover::~EngineLinkHandover() { thread_.RequestStopAndClose(); }

EngineLinkHandover::Progress EngineLinkHandover::Snapshot() const {
  std::lock_guard guard(shared_->lock);
  return shared_->progress;
}

int EngineLinkHandover::RunningThreads() { return runningThreads.load(); }

void EngineLinkHandover::Run(CAria2TaskMgr& manager, const std::shared_ptr<Shared>& shared) {
  ++runningThreads;
  // The engine can call this while it is silent; it is cleared again when that link's result is
  // stored.
  const auto silent = [&] { shared->Change([](Progress& progress) { progress.engineSilent = true; }); };
  bool engineDown = false;
  for (std::size_t i = 0; i < shared->links.size() && !platform::IsStopRequested(); ++i) {
    const std::wstring& link = shared->links[i];
    if (link.empty()) continue;
    const EngineAddResult result =
        engineDown ? EngineAddResult::kEngineDown : manager.SubmitDownload(link, shared->folder, silent);
    // Without an engine every further link would wait for one in vain.
    engineDown = result == EngineAddResult::kEngineDown;
    shared->Change([&](Progress& progress) {
      progress.results[i] = result;
      progress.engineSilent = false;
    });
  }
  // When stopped, done is never set, and no further message is posted.
  if (!platform::IsStopRequested()) shared->Change([](Progress& progress) { progress.done = true; });
  --runningThreads;
}
