#pragma once
// A loop nested inside a task or message handler of the current thread (a modal message box runs one). Sent and
// posted messages, tasks and GTK events keep being served until Quit, or until the thread's outer loop is quit.

#include <atomic>

namespace nbase {

class NestedLoop {
 public:
  NestedLoop() = default;
  NestedLoop(const NestedLoop&) = delete;
  NestedLoop& operator=(const NestedLoop&) = delete;

  // Runs on the current thread's MessageLoop; returns at once when the thread has none.
  void Run();
  void Quit();  // any thread; a Quit before Run makes Run return at once

 private:
  std::atomic<bool> quit_{false};
  std::atomic<void*> context_{nullptr};
};

}  // namespace nbase
