#pragma once
// A thread handle with the Win32 meanings the program relies on.
//
// The handle shares the thread's state: waiting on it tells whether the thread has ended (a 0 ms wait only
// asks); closing it, or destroying it, leaves the thread running to its end, so a job may outlive the object
// that started it. Nothing ever kills a thread: what Windows code does with TerminateThread becomes a stop
// request that the job reads through IsStopRequested(), and the handle is abandoned.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread/wait_result.h"

namespace platform {

// The id field of a slot without a thread; never given to a thread.
inline constexpr std::uint32_t kNoThreadId = 0xFFFFFFFFu;

class ThreadHandle {
 public:
  ThreadHandle() = default;
  ~ThreadHandle() = default;
  ThreadHandle(ThreadHandle&&) noexcept = default;
  ThreadHandle& operator=(ThreadHandle&&) noexcept = default;
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  // CreateThread: runs `job` on a new thread. An invalid handle when the system cannot make one.
  static ThreadHandle Create(std::function<void()> job);

  bool IsValid() const { return state_ != nullptr; }
  explicit operator bool() const { return IsValid(); }

  // The thread's 32-bit id (never 0 or kNoThreadId); kNoThreadId for an invalid handle.
  std::uint32_t Id() const;

  // WaitForSingleObject on the thread: kSignaled once it has ended. A thread waiting for itself without a time
  // limit would hang for ever: that wait fails instead.
  WaitResult Wait(std::uint32_t ms) const;

  // Asks the thread to stop; it ends when its job next checks IsStopRequested() and returns.
  void RequestStop() const;

  // CloseHandle: the thread, if still running, goes on without a handle.
  void Close() { state_.reset(); }

  // TerminateThread's stand-in: a stop request, then the handle is closed.
  void RequestStopAndClose();

  struct State;

 private:
  explicit ThreadHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// GetCurrentThreadId: the id of the calling thread, for threads made here and elsewhere alike.
std::uint32_t CurrentThreadId();

// Whether the calling thread was asked to stop (false on threads not made by ThreadHandle::Create).
bool IsStopRequested();

}  // namespace platform
