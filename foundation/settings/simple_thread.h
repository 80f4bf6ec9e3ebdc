#pragma once
// A worker slot: runs one ISimpleThreatCallback at a time on a thread of its own. One owner starts and stops it
// from its controlling thread; a new start first waits for the previous thread, so a slot never has two.
//
// Nothing is killed. Where Windows code would terminate a thread that is still running, Stop asks it to stop
// (platform::IsStopRequested() turns true on that thread) and abandons it: the thread finishes on its own. The
// thread holds a share of its job until it ends, so an owner may drop its own share right after Stop; the slot
// itself keeps only a weak reference, so a job that owns its slot does not keep itself alive through it.
// Owners that need an orderly end signal their own stop event and wait a bounded time first; Stop is the last
// step.

#include <cstdint>
#include <memory>

#include "foundation/settings/simple_threat_callback.h"
#include "platform/thread/thread_handle.h"
#include "platform/thread/wait_result.h"

class CSimpleThread {
 public:
  CSimpleThread() = default;
  CSimpleThread(const CSimpleThread&) = delete;
  CSimpleThread& operator=(const CSimpleThread&) = delete;
  // Leaves a running thread to finish on its own, as closing its handle does.
  ~CSimpleThread() = default;

  // Waits without limit for the previous thread (abandoning it with a stop request if that wait fails), then
  // runs the job on a new thread. False when no thread could be made; the slot then holds none. Called from the
  // slot's own thread (a job restarting the slot that runs it) it cannot wait for itself: it refuses, returns
  // false and leaves the slot with the thread it has.
  bool Start(std::shared_ptr<ISimpleThreatCallback> job);
  // No thread: nothing. Still running: a stop request, and the slot lets go of it (thread id back to -1).
  // Ended: the handle is closed.
  void Stop();

  bool HasThread() const { return handle_.IsValid(); }
  // WaitForSingleObject on the slot's thread; kFailed when it holds none.
  platform::WaitResult Wait(std::uint32_t ms) const { return handle_.Wait(ms); }
  // The id of the last thread made; platform::kNoThreadId (-1) before the first start and after a Stop that
  // abandoned a running thread.
  std::uint32_t ThreadId() const { return threadId_; }

  CSimpleThread* parameter() const { return parameter_; }
  // The job of the last start, while anyone still holds it.
  std::shared_ptr<ISimpleThreatCallback> job() const { return job_.lock(); }

 private:
  bool IsOwnThread() const;

  platform::ThreadHandle handle_;
  CSimpleThread* parameter_ = nullptr;
  std::weak_ptr<ISimpleThreatCallback> job_;
  std::uint32_t threadId_ = platform::kNoThreadId;
};

// Runs the slot's job with the slot's parameter on the calling thread, as the slot's thread does. Nothing for
// no slot or a slot whose job is gone. Returns 0.
unsigned SimpleThreadProc(CSimpleThread* slot);
