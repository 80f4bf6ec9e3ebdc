/*
 * Runs one worker thread per preparer that takes picture jobs from a shared queue, prepares each
 * with the lock released, appends the result to a finished list and posts the window's message.
 * All state sits in a shared_ptr that the thread also holds, so it stays valid if the preparer is
 * destroyed first. Queue appends a job and QueueFirst puts one at the front; both start the thread
 * lazily. TakePrepared empties the finished list.
 */
#include "windows/swiper_form_preparer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "kit/messages/window_messages.h"

namespace {

// Raised when a Run loop starts and lowered when it exits.
std::atomic<int> runningThreads{0};

}  // namespace

struct SwiperFormPreparer::Shared {
  struct Job {
    std::wstring url;
    std::wstring path;
    ui::UiSize size;
    int dpiPercent = 100;
  };

  HWND window = nullptr;
  UINT message = 0;
  mutable std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<Finished> finished;
  bool working = false;
  // Lets QueueFirst skip a URL already being prepared; it is cleared after each Prepare.
  std::wstring workingUrl;
  bool stop = false;
};

SwiperFormPreparer::SwiperFormPreparer(HWND window, UINT message) : shared_(std::make_shared<Shared>()) {
  shared_->window = window;
  shared_->message = message;
}

SwiperFormPreparer::~SwiperFormPreparer() {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->stop = true;
    // Cleared under the lock, so a thread finishing its current Prepare finds stop set and posts
    // nothing.
    shared_->jobs.clear();
  }
  shared_->wake.notify_all();
  if (thread_) {
    thread_.RequestStop();
    thread_.Wait(kStopWaitMs);
  }
}

void SwiperFormPreparer::Queue(const std::wstring& url, const std::wstring& path, ui::UiSize size, int dpi_percent) {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->jobs.push_back(Shared::Job{url, path, size, dpi_percent});
  }
  StartThread();
}

void SwiperFormPreparer::QueueFirst(const std::wstring& url, const std::wstring& path, ui::UiSize size,
                                    int dpi_percent) {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->working && shared_->workingUrl == url) return;
    std::erase_if(shared_->jobs, [&](const Shared::Job& job) { return job.url == url; });
    shared_->jobs.push_front(Shared::Job{url, path, size, dpi_percent});
  }
  StartThread();
}

void SwiperFormPreparer::StartThread() {
  // If the thread does not exist yet, its first wait predicate still sees the queued job.
  shared_->wake.notify_one();
  if (!thread_) {
    thread_ = platform::ThreadHandle::Create([shared = shared_] { Run(shared); });
  }
}

std::vector<SwiperFormPreparer::Finished> SwiperFormPreparer::TakePrepared() {
  std::lock_guard<std::mutex> guard(shared_->lock);
  // Leaves the list empty: three finished pictures come back once, and the next call returns none
  // unless more finish.
  return std::exchange(shared_->finished, {});
}

bool SwiperFormPreparer::IsBusy() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->working || !shared_->jobs.empty();
}

int SwiperFormPreparer::RunningThreads() { return runningThreads.load(); }

void SwiperFormPreparer::Run(const std::shared_ptr<Shared>& shared) {
  ++runningThreads;
  std::unique_lock<std::mutex> guard(shared->lock);
  while (true) {
    shared->wake.wait(guard, [&] { return shared->stop || !shared->jobs.empty(); });
    if (shared->stop) break;
    Shared::Job job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->working = true;
    shared->workingUrl = job.url;
    guard.unlock();
    SwiperFormPicture::Prepared picture = SwiperFormPicture::Prepare(job.path, job.size, job.dpiPercent);
    guard.lock();
    shared->working = false;
    shared->workingUrl.clear();
    // The destructor may have run during Prepare, and then the finished picture is dropped.
    if (shared->stop) break;
    shared->finished.push_back(Finished{std::move(job.url), std::move(picture)});
    // Posted unlocked: the window's thread may be taking finished pictures. A window that is gone takes none.
    guard.unlock();
    kit::PostMessage(shared->window, shared->message, 0, 0);
    guard.lock();
  }
  guard.unlock();
  --runningThreads;
}
