#pragma once
// A thread's message loop: GLib main-context iterations serving, in this order, sent window messages, then tasks and
// posted messages (posting order; delayed tasks join when due). One loop per thread. The UI thread's loop runs on the
// process's default GLib context, where GTK and WebKit dispatch too; every other loop has a context of its own.

#include <chrono>
#include <functional>
#include <memory>

#include "kit/nbase/callback.h"

namespace nbase {

namespace internal {
class LoopCore;
}

enum class LoopContext {
  kProcessDefault,  // the UI thread: shares the default context with GTK
  kOwn,             // any other thread
};

class MessageLoop {
 public:
  explicit MessageLoop(LoopContext context);  // binds to the calling thread
  ~MessageLoop();                             // drops queued work: payloads freed, pending sends answered 0
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  static MessageLoop* Current();

  // Runs until Quit. Then the windows still open on this thread are destroyed (each gets WM_DESTROY here), and
  // afterwards the loop takes no more work: posts fail and sends to its windows give 0, so a thread that joins
  // another one after its loop ended cannot deadlock on a send. A loop destroyed without Run destroys its windows too.
  void Run();
  void Quit();  // any thread; also ends nested loops running on this loop
  bool IsQuitRequested() const;

  // Runs what is ready now, without blocking. True when anything ran.
  bool RunUntilIdle();
  // Runs the loop until `done` holds or `timeout` (real time) passes; `done` is checked after every iteration and at
  // least every few milliseconds. For tests and bounded waits on the loop's own thread.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  bool PostTask(StdClosure task);  // any thread
  bool PostDelayedTask(StdClosure task, std::chrono::milliseconds delay);

  const std::shared_ptr<internal::LoopCore>& core() const { return core_; }

 private:
  std::shared_ptr<internal::LoopCore> core_;
};

}  // namespace nbase
