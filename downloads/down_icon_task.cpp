#include "downloads/down_icon_task.h"

#include <string_view>
#include <utility>

#include "platform/fs/fs.h"

namespace {

constexpr wchar_t kPartSuffix[] = L".part";

}  // namespace

CDownIconTask::CDownIconTask(std::wstring url, std::wstring targetPath, std::int32_t id, HWND notifyWindow,
                             std::int32_t notifyValue)
    : url_(std::move(url)),
      id_(id),
      targetPath_(std::move(targetPath)),
      partPath_(targetPath_ + kPartSuffix),
      notifyWindow_(notifyWindow),
      notifyValue_(notifyValue) {}

bool CDownIconTask::Commit() {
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
  if (data == nullptr || size == 0) return 0;
  return stream_.Write(std::string_view(static_cast<const char*>(data), size)) ? 0 : -1;
}

int CDownIconTask::Close() {
  if (!stream_.IsValid()) return 1;
  stream_.Close();
  return 0;
}

int CDownIconTask::OnProgress(double /*ratio*/) { return 0; }
