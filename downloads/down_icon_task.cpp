/*
 * Gives each queued picture its list of requesters and a part-file sink that the transfer drives
 * through the IQDownloadFile calls. Open, then Seek and Write, then Close all work on partPath_.
 * Commit or Discard then settles the part file, and the abandoned_ flag lets another thread end
 * the transfer at its next OnProgress.
 */
#include "downloads/down_icon_task.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/fs/fs.h"

namespace {

constexpr wchar_t kPartSuffix[] = L".part";

}  // namespace

CDownIconTask::CDownIconTask(std::wstring url, std::wstring targetPath, std::int32_t id, HWND notifyWindow,
                             std::int32_t notifyValue, IconPriority priority)
    : url_(std::move(url)),
      id_(id),
      targetPath_(std::move(targetPath)),
      partPath_(targetPath_ + kPartSuffix),
      requesters_{IconRequester{notifyWindow, notifyValue, priority}} {}

bool CDownIconTask::SameDownload(const CDownIconTask& other) const {
  return url_ == other.url_ && targetPath_ == other.targetPath_;
}

void CDownIconTask::AddRequester(const IconRequester& requester) {
  for (IconRequester& known : requesters_) {
    // Only window and notify value identify a requester, so a repeat request may lower its
    // priority too (kOnScreen becomes kAhead).
    if (known.window == requester.window && known.notifyValue == requester.notifyValue) {
      known.priority = requester.priority;
      return;
    }
  }
  requesters_.push_back(requester);
}

bool CDownIconTask::ForgetWindow(HWND window) {
  // Every request of the window goes, whatever its notify value.
  std::erase_if(requesters_, [&](const IconRequester& requester) { return requester.window == window; });
  return requesters_.empty();
}

void CDownIconTask::MoveOffScreen(HWND window) {
  for (IconRequester& requester : requesters_) {
    if (requester.window == window && requester.priority == IconPriority::kOnScreen) {
      requester.priority = IconPriority::kAhead;
    }
  }
}

IconPriority CDownIconTask::Priority() const {
  IconPriority most = IconPriority::kAhead;
  // Enumerators run most pressing first, so min picks the most pressing: {kAhead, kNormal} gives
  // kNormal.
  for (const IconRequester& requester : requesters_) most = std::min(most, requester.priority);
  return most;
}

bool CDownIconTask::Commit() {
  // The stream is closed first so the part file's handle is released before it is renamed or
  // deleted.
  stream_.Close();
  if (platform::fs::MoveFileEx(partPath_, targetPath_, platform::fs::MOVEFILE_REPLACE_EXISTING)) return true;
  platform::fs::DeleteFile(partPath_);
  return false;
}

void CDownIconTask::Discard() {
  stream_.Close();
  platform::fs::DeleteFile(partPath_);
}

int CDownIconTask::Open() {
  stream_ = platform::fs::File::Open(partPath_, platform::fs::Access::Write, platform::fs::Disposition::CreateAlways);
  return stream_.IsValid() ? 0 : 1;
}

int CDownIconTask::Seek(std::uint32_t position) {
  if (!stream_.IsValid()) return 1;
  return stream_.Seek(position, platform::fs::SeekOrigin::Begin) ? 0 : 1;
}

int CDownIconTask::Write(const void* data, std::uint32_t size) {
  if (!stream_.IsValid()) return -1;
  // A null or empty chunk writes nothing and still counts as success.
  if (data == nullptr || size == 0) return 0;
  return stream_.Write(std::string_view(static_cast<const char*>(data), size)) ? 0 : -1;
}

int CDownIconTask::Close() {
  if (!stream_.IsValid()) return 1;
  stream_.Close();
  return 0;
}

int CDownIconTask::OnProgress(double /*ratio*/) { return abandoned_ ? 1 : 0; }
