#pragma once
// CSearchTaskMgr: the search worker behind the search pop-up. Keywords are searched on one thread through the
// catalogue API, and every non-empty reply is posted to the window that was the target when its search began
// (WM_ZEDAROV_SEARCH_RESULT with a heap text, lParam the keyword's search number).
//
// Search as you type: a newer keyword supersedes the older ones. Keywords not yet searched are dropped, and a search
// still waiting for its answer is let go (its transfer ends within about a second; its reply, should one come, is
// never posted): one portal answer that stalls never holds up the next keyword. Each request has the stall bound of
// the other transfers (TransferStallSeconds), which also bounds its connection.
//
// How the owners use it: the search pop-up's InitWindow calls RestartWorker() (fresh events, a new worker),
// SetTargetWindow(itself) and QueueSearch(its keyword); its destructor calls StopWorkerFor(itself). The main
// window, for a pop-up that already exists, calls SetTargetWindow(pop-up) and QueueSearch(text). The pop-up shows
// a reply only while IsLatestSearch(its lParam) holds.
//
// Nothing waits for a search in flight: a worker that is told to stop while its request runs is asked to stop
// and let go, and a reply it still posts goes to the closed pop-up's handle, which never names another window, so
// it is dropped. Each worker waits on the events it was started with; a later worker gets fresh ones, so an
// abandoned worker never takes a wake meant for its successor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/settings/simple_thread.h"
#include "foundation/settings/simple_threat_callback.h"
#include "kit/win_defs.h"
#include "platform/thread/event.h"

struct SearchQueueEntry {
  std::wstring keyword;
  HWND target = nullptr;  // filled when the worker takes the entry
  std::uint64_t number = 0;  // the search number QueueSearch gave it
};

class CSearchTaskMgr : public ISimpleThreatCallback, public std::enable_shared_from_this<CSearchTaskMgr> {
 public:
  CSearchTaskMgr();
  CSearchTaskMgr(const CSearchTaskMgr&) = delete;
  CSearchTaskMgr& operator=(const CSearchTaskMgr&) = delete;
  ~CSearchTaskMgr() override;

  static CSearchTaskMgr& GetInstance();

  // False only for a null keyword. The keyword supersedes every earlier one (see above). Starts a worker when there
  // is none, the last one ended, or it was let go.
  bool QueueSearch(const wchar_t* keyword);
  // Whether the search number (a reply's lParam) is the one of the newest keyword queued.
  bool IsLatestSearch(std::uint64_t number) const;
  // The worker thread: waits for its stop or work event; each wake searches the whole queue as one batch.
  void Run(CSimpleThread* slot) override;
  // Searches the batch in order and posts the replies; false for an empty batch.
  bool RunSearches(std::vector<std::unique_ptr<SearchQueueEntry>>& batch);

  void SetTargetWindow(HWND target) { target_.store(target); }
  HWND GetTargetWindow() const { return target_.load(); }
  // The pop-up's InitWindow: the current worker is stopped (see StopWorker), then a new one starts on fresh events.
  bool RestartWorker();
  // The worker's stop event is set and the worker, if still running, is asked to stop and let go.
  void StopWorker();
  // A pop-up's end: as StopWorker, but only while the worker serves that pop-up. A pop-up is deleted a little after
  // its window closed, and by then the main window may have opened the next one, whose worker must go on.
  void StopWorkerFor(HWND popup);
  // Whether the slot holds a worker that has not ended.
  bool HasRunningWorker() const;

 private:
  struct Events {
    platform::Event stop{platform::EventReset::kAuto};
    platform::Event work{platform::EventReset::kAuto};
    bool searching = false;  // the worker of these events waits for an answer; guarded by lock_
  };

  // Lock held.
  void StopWorkerLocked();
  bool StartWorkerLocked();
  std::shared_ptr<Events> TakeEvents();

  mutable std::mutex lock_;  // the queue, the events and the worker slot
  std::vector<std::unique_ptr<SearchQueueEntry>> queue_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  CSimpleThread worker_;
  std::atomic<HWND> target_{nullptr};
  std::uint64_t lastNumber_ = 0;  // guarded by lock_
};
