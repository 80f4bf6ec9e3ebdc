#pragma once
// The body of a job that runs on a worker slot's thread.

class CSimpleThread;

class ISimpleThreatCallback {
 public:
  virtual ~ISimpleThreatCallback() = default;
  // Runs on the slot's thread with the slot as its argument. A long job checks platform::IsStopRequested()
  // and returns when it is set.
  virtual void Run(CSimpleThread* slot) = 0;
};
