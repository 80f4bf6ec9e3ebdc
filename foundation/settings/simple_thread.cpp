#include "foundation/settings/simple_thread.h"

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
  handle_ = platform::ThreadHandle::Create([this] { SimpleThreadProc(this); });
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
  if (slot && slot->job()) slot->job()->Run(slot->parameter());
  return 0;
}
