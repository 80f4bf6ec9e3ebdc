#include "foundation/settings/simple_thread.h"

#include <future>
#include <utility>

namespace {

void RunJob(ISimpleThreatCallback* job, CSimpleThread* parameter) {
  if (job) job->Run(parameter);
}

}  // namespace

bool CSimpleThread::IsOwnThread() const {
  return handle_.IsValid() && handle_.Id() == platform::CurrentThreadId();
}

bool CSimpleThread::Start(std::shared_ptr<ISimpleThreatCallback> job) {
  if (IsOwnThread()) return false;
  if (handle_.IsValid()) {
    if (handle_.Wait(platform::kInfinite) == platform::WaitResult::kFailed) {
      handle_.RequestStopAndClose();
    } else {
      handle_.Close();
    }
  }
  job_ = job;
  parameter_ = this;
  // The thread takes its argument as it is now and a share of the job: a slot that abandons the thread may be
  // started again or freed before the thread first runs, and its owner may drop the job. It runs the job only once
  // the slot holds its handle, so a job that calls back into the slot (a restart from its own thread) sees it.
  std::promise<void> published;
  handle_ = platform::ThreadHandle::Create(
      [job = std::move(job), parameter = parameter_, gate = published.get_future().share()] {
        gate.wait();
        RunJob(job.get(), parameter);
      });
  if (handle_.IsValid()) threadId_ = handle_.Id();
  published.set_value();
  return handle_.IsValid();
}

void CSimpleThread::Stop() {
  if (!handle_.IsValid()) return;
  if (handle_.Wait(0) == platform::WaitResult::kTimeout) {
    handle_.RequestStopAndClose();
    threadId_ = platform::kNoThreadId;
  } else {
    handle_.Close();
  }
}

unsigned SimpleThreadProc(CSimpleThread* slot) {
  if (slot) RunJob(slot->job().get(), slot->parameter());
  return 0;
}
