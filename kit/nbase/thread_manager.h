#pragma once
// Managed threads by number. A thread that runs a MessageLoop registers under an id; tasks posted to that id run on
// it one at a time in posting order. Posting to an id that has no live loop fails (the task is destroyed).

#include <chrono>

#include "kit/nbase/callback.h"

inline constexpr int UI_THREAD_ID = 0;
inline constexpr int MISC_THREAD_ID = 1;

namespace nbase {

class ThreadManager {
 public:
  // Registers the calling thread, which must have a MessageLoop. False when it has none or the id is taken by a
  // live loop.
  static bool RegisterThread(int self_identifier);
  static bool UnregisterThread();
  // The calling thread's managed id, or -1.
  static int CurrentThreadId();
  static bool IsRegistered(int identifier);

  static bool PostTask(int identifier, StdClosure task);
  static bool PostDelayedTask(int identifier, StdClosure task, std::chrono::milliseconds delay);
};

}  // namespace nbase
