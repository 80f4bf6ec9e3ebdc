#pragma once
// One queued picture download of QDownloadIconMgr, and the sink its transfer writes into. The bytes go to a part
// file beside the target ("<target>.part") as they come; after a transfer that answered 200 Commit puts the
// file under the target name in one rename, after any other Discard removes it. So a reader never finds a
// half-written picture under the name (the kit keeps what it decoded once), and a failed transfer leaves an
// earlier picture as it was.
//
// The task also carries whom to tell: every window that asked for the picture (none: nobody is told), each with
// its notify value, hears WM_ZEDAROV_ICON_READY once after a transfer that answered 200. A picture asked for again
// while queued is one task with one more requester, and each requester says how soon it needs the picture; the
// task counts as needed as soon as its most pressing requester. A task nobody waits for any more, or one that
// must make way for a picture on screen, is abandoned: its transfer ends at its next progress report.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "downloads/iq_download_file.h"
#include "kit/win_defs.h"
#include "platform/fs/file.h"

// How soon a requester needs its picture, most pressing first; the worker fetches in this order.
enum class IconPriority {
  kOnScreen,  // the picture a window shows now (one per window)
  kNormal,    // an icon or picture a window is about to show
  kAhead,     // fetched ahead, in case the user turns to it
};

struct IconRequester {
  HWND window = nullptr;  // none: nobody is told
  std::int32_t notifyValue = 0;
  IconPriority priority = IconPriority::kNormal;
  friend bool operator==(const IconRequester&, const IconRequester&) = default;
};

class CDownIconTask : public IQDownloadFile {
 public:
  CDownIconTask(std::wstring url, std::wstring targetPath, std::int32_t id, HWND notifyWindow,
                std::int32_t notifyValue, IconPriority priority = IconPriority::kNormal);
  CDownIconTask(const CDownIconTask&) = delete;
  CDownIconTask& operator=(const CDownIconTask&) = delete;

  const std::wstring& Url() const { return url_; }
  const std::wstring& TargetPath() const { return targetPath_; }
  const std::wstring& PartPath() const { return partPath_; }
  std::int32_t Id() const { return id_; }
  // Whether the task fetches the same URL into the same file.
  bool SameDownload(const CDownIconTask& other) const;

  // Those who asked, in the order they first did. Not thread-safe: the manager guards them.
  const std::vector<IconRequester>& Requesters() const { return requesters_; }
  // Adds a requester; one with the same window and notify value takes the new priority instead.
  void AddRequester(const IconRequester& requester);
  // The window's own requests go; true when nobody asked for the task any more.
  bool ForgetWindow(HWND window);
  // The window's picture on screen is another one now: its request for this one is fetched ahead.
  void MoveOffScreen(HWND window);
  // The most pressing priority among the requesters (kAhead with none).
  IconPriority Priority() const;

  // The transfer in progress ends at its next progress report; Rearm lets the task be fetched again later.
  void Abandon() { abandoned_ = true; }
  bool WasAbandoned() const { return abandoned_; }
  void Rearm() { abandoned_ = false; }

  // The part file, closed, replaces the target. False (the part removed) when the rename failed.
  bool Commit();
  // The part file is closed and removed; the target is not touched.
  void Discard();

  // 0 when the part file is open for writing (created or emptied), 1 when it cannot be opened.
  int Open() override;
  // 0 when the write position moved; 1 when the file is not open or the move failed.
  int Seek(std::uint32_t position) override;
  // 0 when the bytes were written. -1 when the file is not open or the write failed: the transfer then fails
  // instead of announcing a picture that is not on disk.
  int Write(const void* data, std::uint32_t size) override;
  // 0 when an open file was closed, 1 when none was open.
  int Close() override;
  // 0 while the task is wanted; 1 (the transfer ends) once it was abandoned. A stop request ends it too.
  int OnProgress(double ratio) override;

 private:
  std::wstring url_;
  std::int32_t id_;
  platform::fs::File stream_;
  std::wstring targetPath_;
  std::wstring partPath_;
  std::vector<IconRequester> requesters_;
  std::atomic<bool> abandoned_{false};
};
