#pragma once
// EngineLinkHandover: the download dialog's links on their way to the engine manager, one after another on a thread
// of their own, so the dialog's window never waits for the engine. An engine that runs but does not answer (stopped,
// or hung) holds only this thread: the window stays live, and its cancel acts at once.
//
// The thread posts `message` to the window whenever something changed; the window reads Snapshot(). Each link's
// result is what the engine really did with it (CAria2TaskMgr::SubmitDownload). Once a link found no engine, the
// links after it are not tried: they get kEngineDown too. The results and the thread's view of the window are shared
// with the thread, so a thread that outlives its window touches nothing of it.
//
// Destroying the handover (the dialog closed) asks the thread to stop and waits for nothing: it ends within about a
// second, no further link is handed over, and a link being handed over just then may still be taken by the engine,
// which then downloads it as it does any other. The manager must outlive the thread: the process-wide one does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloads/aria2_task_mgr.h"
#include "kit/win_defs.h"
#include "platform/thread/thread_handle.h"

class EngineLinkHandover {
 public:
  struct Progress {
    // Per link, in order, once known; an empty link stays without one.
    std::vector<std::optional<EngineAddResult>> results;
    // A running engine did not answer: the thread waits for it.
    bool engineSilent = false;
    // Every link has its result (or was skipped).
    bool done = false;
  };

  // Starts handing `links` to the manager with `folder` (empty: the default one); an empty link is skipped.
  EngineLinkHandover(CAria2TaskMgr& manager, std::vector<std::wstring> links, std::wstring folder, HWND window,
                     UINT message);
  ~EngineLinkHandover();
  EngineLinkHandover(const EngineLinkHandover&) = delete;
  EngineLinkHandover& operator=(const EngineLinkHandover&) = delete;

  Progress Snapshot() const;

  // Hand-over threads running in the process (each ends soon after its dialog).
  static int RunningThreads();

 private:
  struct Shared;
  static void Run(CAria2TaskMgr& manager, const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  platform::ThreadHandle thread_;
};
