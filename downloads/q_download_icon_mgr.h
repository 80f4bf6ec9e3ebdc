#pragma once
// The software icon cache: catalogue icons and carousel pictures kept as files, fetched on one worker thread.
//
// Windows never wait for a picture. They ask for its local path at once (a fallback picture of the skin while the
// file is missing or is no picture the kit may draw), queue its download and refresh when WM_ZEDAROV_ICON_READY
// arrives. Icons are "<id>.png" in the icon cache beside the program; pictures keep the last segment of their URL
// as their name, in the user's private temporary folder, and only when that segment is a plain file name. A file
// appears under its name only once its transfer answered 200 and is complete; a failed transfer leaves an earlier
// file as it was. Whether a file is a picture is told by its header alone, never by decoding it on the caller's
// thread: a PNG, JPEG, GIF or BMP whose header names no more pixels than the limits below. A picture of 30000 by
// 30000 pixels packed into one megabyte is refused before anything allocates its pixels.
//
// One worker at a time: the check-and-start of the worker happens under the start lock, so concurrent requests
// from the UI thread, the hot-word thread, the download managers and the leftover scan never start two. Both
// events exist from construction on, so a request that comes before the service start is served, and a worker
// whose wait fails ends instead of spinning. After StopWorker (the main window's close) requests are refused until
// the next StartWorker, and what was queued is dropped.
//
// One picture, one request, the most pressing first: a picture asked for again while it is queued or being
// fetched is the same task with one more window to tell. The worker takes the most pressing task next (the picture
// a window shows, then icons and pictures about to be shown, then pictures fetched ahead), in the order they came
// within each kind, one transfer at a time outside the queue lock; a transfer of a picture fetched ahead makes way
// for a more pressing one at once and is queued again behind the others. A window that goes away takes its
// requests with it (ForgetWindow): nothing it alone asked for is fetched any more, and such a transfer in progress
// ends. Every transfer has the stall bound of the other downloads, so one picture host that stops answering holds
// the worker no longer than that. A stop between two transfers ends the worker, and a stop request aborts the
// transfer in progress.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/down_icon_task.h"
#include "foundation/settings/simple_thread.h"
#include "foundation/settings/simple_threat_callback.h"
#include "platform/fs/fs.h"
#include "kit/win_defs.h"
#include "platform/thread/event.h"

class QDownloadIconMgr : public ISimpleThreatCallback, public std::enable_shared_from_this<QDownloadIconMgr> {
 public:
  // Paths inside the skin archive, for the kit to resolve.
  static constexpr wchar_t kDefaultSoftIcon[] = L"skin\\images\\default_soft_icon.png";
  static constexpr wchar_t kDefaultImage[] = L"skin\\images\\image_default.png";
  // A picture larger than this is neither downloaded whole nor used: icons are a few KiB, carousel pictures a few
  // hundred.
  static constexpr std::size_t kMaxPictureBytes = std::size_t{8} << 20;
  // What a picture's header may name: each side, and the pixels of all its frames together (64 MiB once decoded).
  static constexpr std::int32_t kMaxPictureSide = 8192;
  static constexpr std::int64_t kMaxPicturePixels = std::int64_t{16} << 20;
  // Icons are shown 48 pixels wide: a larger one than this is no icon.
  static constexpr std::int32_t kMaxIconSide = 1024;
  // Whether the bytes are a picture within the limits above, by its header (and a GIF's frame count).
  static bool FitsPictureLimits(const std::string& bytes, std::int32_t maxSide = kMaxPictureSide);
  // Reads a picture file the kit may draw: a regular file (never a link) of a sensible size within the picture
  // limits. False otherwise; `info` is what the file was when read.
  static bool ReadPictureFile(const std::wstring& path, platform::fs::FileInfo& info, std::string& bytes);
  // How long the main window's close waits for the worker before it is abandoned to a stop request.
  static constexpr std::uint32_t kStopWaitMs = 5000;

  // Fills the folders and creates the icon cache and the local icon folder. The worker needs the object to be
  // owned by a std::shared_ptr (it holds a share while it runs); GetInstance's is.
  QDownloadIconMgr();
  QDownloadIconMgr(const QDownloadIconMgr&) = delete;
  QDownloadIconMgr& operator=(const QDownloadIconMgr&) = delete;
  // A worker still running is asked to stop and left to finish on its own.
  ~QDownloadIconMgr() override;

  static QDownloadIconMgr& GetInstance();

  // "<program folder>softiconcache\"
  const std::wstring& IconCacheFolder() const { return iconCacheFolder_; }
  // The private temporary folder with its trailing '\'; empty when none could be made safely (no picture is
  // then kept).
  const std::wstring& PictureFolder() const { return pictureFolder_; }
  // "<program folder>data\softicon\softicon48\", where the leftover scan keeps its icons.
  static std::wstring LocalIconFolder();

  // The cached "<softid>.png" when it is a picture within the icon limits, else kDefaultSoftIcon.
  std::wstring GetSoftIconPath(std::int32_t softid) const;
  // The kept picture of the URL when it is a picture within the picture limits, else kDefaultImage.
  std::wstring GetImagePath(const std::wstring& url) const;

  // Queue the URL into the icon cache as "<softid>.png". Nothing for an empty URL or softid 0.
  void DownloadSoftIcon(const std::wstring& url, std::int32_t softid, std::int32_t notifyValue, HWND notifyWindow);
  // Queue the URL into `folder` (given with its trailing separator) as "<id>.png", telling nobody. Nothing for an
  // empty URL or folder.
  void DownloadIconToDir(const std::wstring& url, std::int32_t id, const std::wstring& folder);
  // Queue the URL into the picture folder under PictureFileName(url), with id 0. False, queueing nothing, for an
  // empty URL, a URL that gives no plain name, no picture folder, or after StopWorker. A window's kOnScreen request
  // moves its earlier picture on screen among those fetched ahead.
  bool DownloadImage(const std::wstring& url, std::int32_t notifyValue, HWND notifyWindow,
                     IconPriority priority = IconPriority::kNormal);
  // The window is going away: its requests go, and what nobody else asked for is not fetched (or no longer).
  void ForgetWindow(HWND window);

  // The main window's service start: requests are accepted again and the worker runs (one already running is
  // kept). False when no thread could be made.
  bool StartWorker();
  // The main window's close: requests are refused from now on; the stop event is set and the worker given up to
  // `ms` to end, then asked to stop and abandoned. True when it ended in time (or there was none).
  bool StopWorker(std::uint32_t ms = kStopWaitMs);

  // The worker: waits for the stop or wake event; each wake fetches until the queue is empty.
  void Run(CSimpleThread* slot) override;

  // The name a picture URL is kept under: the text after the last '/' (all of it without one) once a query or
  // fragment is cut off. Empty when that is not a plain file name ("..", "", "a\b", "C:x", "con", ...).
  static std::wstring PictureFileName(const std::wstring& url);

 private:
  bool Enqueue(std::unique_ptr<CDownIconTask> task);
  // Starts the worker when the slot holds none or its thread has ended. Start lock held.
  bool EnsureWorkerLocked();
  // Fetches the queued tasks, the most pressing first, until the queue is empty; false when it stopped first (the
  // stop event or a stop request), the rest of the queue dropped.
  bool DownloadQueuedIcons();
  // The most pressing queued task, now the one in progress; none when the queue is empty. Takes the lock.
  std::unique_ptr<CDownIconTask> TakeNext();
  // After the transfer: queued again when it made way for another, else the windows to tell when it arrived.
  std::vector<IconRequester> Finish(std::unique_ptr<CDownIconTask> task, bool arrived);
  // A transfer of a picture fetched ahead makes way for a more pressing task. Lock held.
  void MakeWayLocked();
  bool ShouldStop();
  // Whether the transfer answered 200 and the file is under its name.
  static bool Fetch(CDownIconTask& task);
  static bool IsUsablePicture(const std::wstring& path, std::int32_t maxSide);

  std::wstring iconCacheFolder_;
  std::wstring pictureFolder_;
  std::mutex startLock_;  // the worker slot and the closed state; taken before lock_, never after it
  CSimpleThread worker_;
  std::vector<std::unique_ptr<CDownIconTask>> queue_;
  CDownIconTask* current_ = nullptr;  // the task being fetched
  std::mutex lock_;  // the queue, the task being fetched, and every task's requesters
  platform::Event stopEvent_{platform::EventReset::kAuto};
  platform::Event wakeEvent_{platform::EventReset::kAuto};
  std::atomic<bool> closed_{false};
};
