#include "foundation/settings/simple_thread.h"

namespace {

void RunJob(ISimpleThreatCallback* job, CSimpleThread* parameter) {
  if (job) job->Run(parameter);
}

}  // namespace

bool CSimpleThread::Start(ISimpleThreatCallback* job) {
  if (handle_.IsValid()) {
    if (handle_.Wait(platform::kInfinite) == platform::WaitResult::kFailed) {
      handle_.RequestStopAndClose();
    } else {
      handle_.Close();
    }
  }
  job_ = job;
  parameter_ = this;
  // The thread gets the job and its argument as they are now: a slot that abandons the thread may be started
  // again or freed before the thread first runs.
  handle_ = platform::ThreadHandle::Create([job = job_, parameter = parameter_] { RunJob(job, parameter); });
  if (handle_.IsValid()) threadId_ = handle_.Id();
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
  if (slot) RunJob(slot->job(), slot->parameter());
  return 0;
}
