#pragma once
// A named thread around a MessageLoop: Init on the thread before the loop, Cleanup after it. Start runs it on a new
// thread with a context of its own; RunOnCurrentThreadWithLoop runs it on the calling thread (the UI thread, on the
// default GLib context). Stop quits the loop and joins; while joining it keeps serving messages sent to the calling
// thread's windows, so a worker blocked in SendMessage to the stopper still finishes.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace nbase {

class MessageLoop;

class FrameworkThread {
 public:
  explicit FrameworkThread(std::string name);
  // Stops too, but a subclass must call Stop() in its own destructor: Cleanup runs on the thread and needs the
  // subclass alive.
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  bool Start();             // false when already running
  void WaitUntilStarted();  // returns once Init has run and the loop is about to run (or the thread ended)
  void Stop();
  void RunOnCurrentThreadWithLoop();

  const std::string& thread_name() const { return name_; }
  bool IsRunning() const;
  // The loop while the thread runs, else null; any thread may post to it.
  MessageLoop* message_loop() const;

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  void ThreadMain(bool own_context);
  void MarkStarted(MessageLoop* loop);
  void MarkFinished();

  std::string name_;
  std::thread thread_;
  mutable std::mutex lock_;
  std::condition_variable started_cv_;
  bool started_ = false;
  bool finished_ = false;
  bool stop_requested_ = false;  // a Stop before the loop existed still ends it
  MessageLoop* loop_ = nullptr;
};

}  // namespace nbase
