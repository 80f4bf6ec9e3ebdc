/*
 * ThreadMain runs either on a new std::thread or on the caller. It builds a MessageLoop on the
 * stack, calls Init, publishes the loop under lock_ and runs it, then clears the pointer before
 * Cleanup. started_, finished_ and stop_requested_ are guarded by lock_ and signalled through
 * started_cv_, so WaitUntilStarted and Stop work with the thread at any stage.
 */
#include "kit/nbase/framework_thread.h"

#include <pthread.h>

#include <chrono>

#include "kit/nbase/loop_core.h"
#include "kit/nbase/message_loop.h"
#include "platform/thread/signal_stack.h"

namespace nbase {

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() { Stop(); }

bool FrameworkThread::Start() {
  std::lock_guard guard(lock_);
  if (thread_.joinable()) return false;
  // Resets the flags so that a thread which was stopped and joined can be started again.
  started_ = false;
  finished_ = false;
  stop_requested_ = false;
  thread_ = std::thread([this] { ThreadMain(/*own_context=*/true); });
  return true;
}

void FrameworkThread::WaitUntilStarted() {
  std::unique_lock guard(lock_);
  started_cv_.wait(guard, [this] { return started_ || finished_; });
}

void FrameworkThread::RunOnCurrentThreadWithLoop() { ThreadMain(/*own_context=*/false); }

void FrameworkThread::ThreadMain(bool own_context) {
  platform::InstallSignalStackForCurrentThread();  // so that an overflow of this stack still reaches the crash filter
  // Linux limits thread names to 15 characters plus the terminator, so longer names are cut.
  if (own_context) pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  {
    MessageLoop loop(own_context ? LoopContext::kOwn : LoopContext::kProcessDefault);
    Init();
    MarkStarted(&loop);
    loop.Run();
    {
      std::lock_guard guard(lock_);
      // Cleared before Cleanup so IsRunning turns false and Stop no longer calls Quit on a loop
      // about to be destroyed.
      loop_ = nullptr;
    }
    Cleanup();
  }
  MarkFinished();
}

void FrameworkThread::MarkStarted(MessageLoop* loop) {
  std::lock_guard guard(lock_);
  loop_ = loop;
  started_ = true;
  // A Stop that came before the loop existed is honoured here, so Run returns at once.
  if (stop_requested_) loop->Quit();
  started_cv_.notify_all();
}

void FrameworkThread::MarkFinished() {
  std::lock_guard guard(lock_);
  finished_ = true;
  started_cv_.notify_all();
}

bool FrameworkThread::IsRunning() const {
  std::lock_guard guard(lock_);
  return loop_ != nullptr;
}

MessageLoop* FrameworkThread::message_loop() const {
  std::lock_guard guard(lock_);
  return loop_;
}

void FrameworkThread::Stop() {
  {
    std::lock_guard guard(lock_);
    stop_requested_ = true;
    if (loop_ != nullptr) loop_->Quit();
  }
  // Joining from the thread itself would deadlock, so Stop called there only requests the quit.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  // The thread may be blocked sending to a window of ours: keep serving sends until it has finished.
  if (internal::LoopCore* core = internal::LoopCore::Current()) {
    // There is no deadline: this polls finished_ every 5 ms and runs urgent items in between,
    // until MarkFinished has run.
    core->WaitServingUrgent(
        [this] {
          std::lock_guard guard(lock_);
          return finished_;
        },
        std::nullopt, std::chrono::milliseconds(5));
  }
  thread_.join();
}

}  // namespace nbase
