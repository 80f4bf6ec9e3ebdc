#include "windows/search_task_mgr.h"

#include <utility>

#include "downloads/transfer_stall.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "platform/thread/thread_handle.h"
#include "service/webapi/web_api.h"

namespace {

// A search request gives up as a stalled download does, its connection included.
service::WebApiTimeouts SearchTimeouts() {
  service::WebApiTimeouts timeouts;
  timeouts.stallSeconds = TransferStallSeconds();
  return timeouts;
}

// The process-wide manager; a running worker holds a share of it, so it outlives the holder.
struct InstanceHolder {
  std::shared_ptr<CSearchTaskMgr> instance = std::make_shared<CSearchTaskMgr>();
  ~InstanceHolder() { instance->StopWorker(); }
};

}  // namespace

CSearchTaskMgr::CSearchTaskMgr() = default;

CSearchTaskMgr::~CSearchTaskMgr() {
  std::lock_guard guard(lock_);
  StopWorkerLocked();
}

CSearchTaskMgr& CSearchTaskMgr::GetInstance() {
  static InstanceHolder holder;
  return *holder.instance;
}

bool CSearchTaskMgr::QueueSearch(const wchar_t* keyword) {
  if (!keyword) return false;
  auto entry = std::make_unique<SearchQueueEntry>();
  entry->keyword = keyword;
  std::lock_guard guard(lock_);
  entry->number = ++lastNumber_;
  queue_.clear();
  if (events_->searching) StopWorkerLocked();
  if (!worker_.HasThread() || worker_.Wait(0) == platform::WaitResult::kSignaled) StartWorkerLocked();
  queue_.push_back(std::move(entry));
  events_->work.Set();
  return true;
}

bool CSearchTaskMgr::IsLatestSearch(std::uint64_t number) const {
  std::lock_guard guard(lock_);
  return number == lastNumber_;
}

bool CSearchTaskMgr::RestartWorker() {
  std::lock_guard guard(lock_);
  StopWorkerLocked();
  return StartWorkerLocked();
}

void CSearchTaskMgr::StopWorker() {
  std::lock_guard guard(lock_);
  StopWorkerLocked();
}

void CSearchTaskMgr::StopWorkerFor(HWND popup) {
  std::lock_guard guard(lock_);
  if (target_.load() != popup) return;
  target_.store(nullptr);
  StopWorkerLocked();
}

bool CSearchTaskMgr::HasRunningWorker() const {
  std::lock_guard guard(lock_);
  return worker_.HasThread() && worker_.Wait(0) == platform::WaitResult::kTimeout;
}

void CSearchTaskMgr::StopWorkerLocked() {
  // An idle worker ends on its stop event; a busy one gets a stop request and is let go (an ended one is closed).
  // Fresh events leave nothing of the old worker's for the next one. Both happen under the lock the worker takes
  // its events under, so a worker that has not yet begun either gets the stopped events or sees its stop request.
  events_->stop.Set();
  events_ = std::make_shared<Events>();
  worker_.Stop();
}

bool CSearchTaskMgr::StartWorkerLocked() {
  // Keywords queued for a worker that was stopped before it woke are the new one's.
  if (!queue_.empty()) events_->work.Set();
  return worker_.Start(shared_from_this());
}

std::shared_ptr<CSearchTaskMgr::Events> CSearchTaskMgr::TakeEvents() {
  std::lock_guard guard(lock_);
  if (platform::IsStopRequested()) return nullptr;
  return events_;
}

void CSearchTaskMgr::Run(CSimpleThread* /*slot*/) {
  const std::shared_ptr<Events> events = TakeEvents();
  if (!events) return;
  platform::Event* const waits[] = {&events->stop, &events->work};
  for (;;) {
    const platform::AnyEventResult woken = platform::WaitForAnyEvent(waits, platform::kInfinite);
    if (woken.result != platform::WaitResult::kSignaled || woken.index == 0 || platform::IsStopRequested()) return;
    std::vector<std::unique_ptr<SearchQueueEntry>> batch;
    {
      std::lock_guard guard(lock_);
      batch.swap(queue_);
      events->searching = !batch.empty();
    }
    RunSearches(batch);
    std::lock_guard guard(lock_);
    events->searching = false;
  }
}

bool CSearchTaskMgr::RunSearches(std::vector<std::unique_ptr<SearchQueueEntry>>& batch) {
  if (batch.empty()) return false;
  for (std::unique_ptr<SearchQueueEntry>& entry : batch) {
    // A worker that was let go (its pop-up closed, or a newer keyword came) posts nothing more.
    if (platform::IsStopRequested()) break;
    entry->target = target_.load();
    std::wstring reply;
    if (!entry->keyword.empty() && service::CWebApi::SearchSoft(entry->keyword, reply, SearchTimeouts()) &&
        entry->target && !reply.empty() && !platform::IsStopRequested()) {
      kit::PostMessage(entry->target, WM_ZEDAROV_SEARCH_RESULT, kit::MakeHeapText(std::move(reply)),
                       static_cast<LPARAM>(entry->number));
    }
  }
  batch.clear();
  return true;
}
