#include "downloads/q_download_icon_mgr.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "downloads/plain_file_name.h"
#include "downloads/transfer_stall.h"
#include "foundation/helpers/image_size.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/net/http_client.h"
#include "kit/messages/window_messages.h"
#include "kit/render/decoded_image.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/thread/thread_handle.h"
#include "foundation/messages/window_messages.h"

namespace {

constexpr wchar_t kIconCacheFolder[] = L"softiconcache\\";
constexpr wchar_t kLocalIconFolder[] = L"data\\softicon\\softicon48\\";
constexpr char kOctetStreamHeader[] = "Content-Type: application/octet-stream";

// How long the process's end waits for a transfer in progress before leaving the worker to finish on its own.
constexpr std::uint32_t kExitWaitMs = 1000;

// The process-wide object: a running worker holds a share of it, so the object outlives the holder.
struct InstanceHolder {
  std::shared_ptr<QDownloadIconMgr> instance = std::make_shared<QDownloadIconMgr>();
  ~InstanceHolder() { instance->StopWorker(kExitWaitMs); }
};

std::wstring IdFileName(std::int32_t id) { return std::to_wstring(id) + L".png"; }

}  // namespace

QDownloadIconMgr::QDownloadIconMgr()
    : iconCacheFolder_(GetExeFolder() + kIconCacheFolder), pictureFolder_(platform::fs::GetTempPath()) {
  CreateDirectoryRecursive(iconCacheFolder_);
  CreateDirectoryRecursive(LocalIconFolder());
}

QDownloadIconMgr::~QDownloadIconMgr() {
  stopEvent_.Set();
  std::lock_guard guard(startLock_);
  worker_.Stop();
}

QDownloadIconMgr& QDownloadIconMgr::GetInstance() {
  static InstanceHolder holder;
  return *holder.instance;
}

std::wstring QDownloadIconMgr::LocalIconFolder() { return GetExeFolder() + kLocalIconFolder; }

std::wstring QDownloadIconMgr::GetSoftIconPath(std::int32_t softid) const {
  std::wstring path = iconCacheFolder_ + IdFileName(softid);
  return IsUsablePicture(path, kMaxIconSide) ? path : kDefaultSoftIcon;
}

std::wstring QDownloadIconMgr::GetImagePath(const std::wstring& url) const {
  const std::wstring name = PictureFileName(url);
  if (name.empty() || pictureFolder_.empty()) return kDefaultImage;
  std::wstring path = pictureFolder_ + name;
  return IsUsablePicture(path, kMaxPictureSide) ? path : kDefaultImage;
}

void QDownloadIconMgr::DownloadSoftIcon(const std::wstring& url, std::int32_t softid, std::int32_t notifyValue,
                                        HWND notifyWindow) {
  if (url.empty() || softid == 0) return;
  Enqueue(std::make_unique<CDownIconTask>(url, iconCacheFolder_ + IdFileName(softid), softid, notifyWindow,
                                          notifyValue));
}

void QDownloadIconMgr::DownloadIconToDir(const std::wstring& url, std::int32_t id, const std::wstring& folder) {
  if (url.empty() || folder.empty()) return;
  Enqueue(std::make_unique<CDownIconTask>(url, folder + IdFileName(id), id, nullptr, 0));
}

bool QDownloadIconMgr::DownloadImage(const std::wstring& url, std::int32_t notifyValue, HWND notifyWindow,
                                     IconPriority priority) {
  const std::wstring name = PictureFileName(url);
  if (name.empty() || pictureFolder_.empty()) return false;
  return Enqueue(
      std::make_unique<CDownIconTask>(url, pictureFolder_ + name, 0, notifyWindow, notifyValue, priority));
}

void QDownloadIconMgr::ForgetWindow(HWND window) {
  if (window == nullptr) return;
  std::lock_guard guard(lock_);
  std::erase_if(queue_, [&](const std::unique_ptr<CDownIconTask>& task) { return task->ForgetWindow(window); });
  if (current_ && current_->ForgetWindow(window)) current_->Abandon();
}

std::wstring QDownloadIconMgr::PictureFileName(const std::wstring& url) {
  const std::wstring withoutQuery = url.substr(0, url.find_first_of(L"?#"));
  const std::size_t slash = withoutQuery.rfind(L'/');
  std::wstring name = slash == std::wstring::npos ? withoutQuery : withoutQuery.substr(slash + 1);
  return IsPlainFileName(name) ? name : std::wstring();
}

bool QDownloadIconMgr::StartWorker() {
  std::lock_guard guard(startLock_);
  closed_ = false;
  // A stop that an abandoned worker never took must not end the new one.
  stopEvent_.Reset();
  return EnsureWorkerLocked();
}

bool QDownloadIconMgr::StopWorker(std::uint32_t ms) {
  std::lock_guard guard(startLock_);
  closed_ = true;
  if (!worker_.HasThread()) return true;
  stopEvent_.Set();
  const bool ended = worker_.Wait(ms) == platform::WaitResult::kSignaled;
  worker_.Stop();
  return ended;
}

bool QDownloadIconMgr::Enqueue(std::unique_ptr<CDownIconTask> task) {
  if (closed_) return false;
  std::lock_guard starting(startLock_);
  if (closed_) return false;
  // A worker that cannot start now is tried again by the next request; the task waits in the queue.
  EnsureWorkerLocked();
  std::lock_guard guard(lock_);
  const IconRequester requester = task->Requesters().front();
  if (requester.priority == IconPriority::kOnScreen && requester.window != nullptr) {
    // A window shows one picture at a time.
    for (const std::unique_ptr<CDownIconTask>& queued : queue_) queued->MoveOffScreen(requester.window);
    if (current_) current_->MoveOffScreen(requester.window);
  }
  const auto same = std::find_if(queue_.begin(), queue_.end(), [&](const std::unique_ptr<CDownIconTask>& queued) {
    return queued->SameDownload(*task);
  });
  if (same != queue_.end()) {
    (*same)->AddRequester(requester);
  } else if (current_ && current_->SameDownload(*task)) {
    current_->AddRequester(requester);
  } else {
    queue_.push_back(std::move(task));
  }
  MakeWayLocked();
  wakeEvent_.Set();
  return true;
}

void QDownloadIconMgr::MakeWayLocked() {
  if (!current_ || current_->Priority() != IconPriority::kAhead) return;
  for (const std::unique_ptr<CDownIconTask>& queued : queue_) {
    if (queued->Priority() != IconPriority::kAhead) {
      current_->Abandon();
      return;
    }
  }
}

bool QDownloadIconMgr::EnsureWorkerLocked() {
  if (worker_.HasThread() && worker_.Wait(0) != platform::WaitResult::kSignaled) return true;
  std::shared_ptr<QDownloadIconMgr> self = weak_from_this().lock();
  if (!self) return false;
  return worker_.Start(std::move(self));
}

void QDownloadIconMgr::Run(CSimpleThread* /*slot*/) {
  const std::array<platform::Event*, 2> events = {&stopEvent_, &wakeEvent_};
  // A worker abandoned during its last transfer must not wait again: no event would ever end that wait.
  while (!platform::IsStopRequested()) {
    const platform::AnyEventResult woken = platform::WaitForAnyEvent(events, platform::kInfinite);
    // A failed wait would fail again at once: it ends the worker like a stop.
    if (woken.result != platform::WaitResult::kSignaled || woken.index == 0) return;
    if (platform::IsStopRequested()) {
      // An abandoned worker hands the wake on to the worker that replaced it.
      wakeEvent_.Set();
      return;
    }
    if (!DownloadQueuedIcons()) return;
  }
}

bool QDownloadIconMgr::DownloadQueuedIcons() {
  for (std::unique_ptr<CDownIconTask> task = TakeNext(); task; task = TakeNext()) {
    const WPARAM id = static_cast<WPARAM>(task->Id());
    const bool arrived = Fetch(*task);
    for (const IconRequester& requester : Finish(std::move(task), arrived)) {
      if (requester.window == nullptr) continue;
      kit::PostMessage(requester.window, WM_ZEDAROV_ICON_READY, id, static_cast<LPARAM>(requester.notifyValue));
    }
    if (ShouldStop()) return false;
  }
  return true;
}

std::unique_ptr<CDownIconTask> QDownloadIconMgr::TakeNext() {
  std::lock_guard guard(lock_);
  if (queue_.empty()) return nullptr;
  // The first of the most pressing kind.
  auto next = queue_.begin();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if ((*it)->Priority() < (*next)->Priority()) next = it;
  }
  std::unique_ptr<CDownIconTask> task = std::move(*next);
  queue_.erase(next);
  current_ = task.get();
  return task;
}

std::vector<IconRequester> QDownloadIconMgr::Finish(std::unique_ptr<CDownIconTask> task, bool arrived) {
  std::lock_guard guard(lock_);
  current_ = nullptr;
  if (arrived) return task->Requesters();
  // It made way for a more pressing picture: fetched again after the others, unless nobody wants it any more.
  if (task->WasAbandoned() && !task->Requesters().empty()) {
    task->Rearm();
    queue_.push_back(std::move(task));
  }
  return {};
}

// Takes the stop event when it is set: the worker ends right after, and what was queued is dropped.
bool QDownloadIconMgr::ShouldStop() {
  if (!platform::IsStopRequested() && stopEvent_.Wait(0) != platform::WaitResult::kSignaled) return false;
  std::lock_guard guard(lock_);
  queue_.clear();
  return true;
}

bool QDownloadIconMgr::Fetch(CDownIconTask& task) {
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = platform::text::WideToAnsi(task.Url());
  client.sink = &task;
  client.maxResponseBytes = kMaxPictureBytes;
  client.stallSeconds = TransferStallSeconds();
  if (!client.headers.Append(kOctetStreamHeader)) return false;
  if (client.Perform() != 0) {
    task.Discard();
    return false;
  }
  return task.Commit();
}

bool QDownloadIconMgr::FitsPictureLimits(const std::string& bytes, std::int32_t maxSide) {
  ImageSize size;
  if (!ReadPictureHeaderSize(bytes, size) || size.width > maxSide || size.height > maxSide) return false;
  // Every frame of an animation is decoded whole.
  const std::int64_t frames = bytes.starts_with("GIF") ? std::max(kit::CountGifFrames(bytes), 1) : 1;
  return std::int64_t{size.width} * size.height * frames <= kMaxPicturePixels;
}

// What the kit may be given to draw: a regular file (never a link) of a sensible size whose header names a
// picture within the limits. Nothing is decoded here.
bool QDownloadIconMgr::IsUsablePicture(const std::wstring& path, std::int32_t maxSide) {
  platform::fs::FileInfo info;
  std::string bytes;
  return ReadPictureFile(path, info, bytes) && FitsPictureLimits(bytes, maxSide);
}

bool QDownloadIconMgr::ReadPictureFile(const std::wstring& path, platform::fs::FileInfo& info, std::string& bytes) {
  if (!platform::fs::GetFileInfo(path, info) || !info.isRegularFile) return false;
  if (info.size == 0 || info.size > kMaxPictureBytes) return false;
  return platform::fs::ReadWholeFile(path, bytes) && FitsPictureLimits(bytes);
}
