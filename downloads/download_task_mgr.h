#pragma once
// The direct download manager: the downloads the catalogue page asks for, each run as a CDownLoadTask on a worker
// of its own, at most kMaxRunningTasks at once and the rest waiting first-in first-out. It keeps the downloading
// list (accepted, not yet installing) and the completed list (installing or done, plus what downloadlist.dat
// restored), applies the progress the main window hands back, and tells the main window how many downloads are
// active.
//
// Every accepted task gets an identity of its own (a token). A task acts, writes its package, posts or reports
// only while a record with its token is in one of the lists, checked under the list lock: a task that was
// cancelled, or whose soft id was cancelled and asked for again, falls silent and its file stays its own
// (packages are written to "<name>.<token>.part" and renamed into place, under the lock, once complete). A
// cancel also asks the task's worker to stop, so a size query or an install wait ends early; no thread is ever
// killed. A part file's name also carries a tag of this manager's own ("<name>.<tag>-<token>.part"): part files of
// an earlier run, which nothing will finish or delete, are removed when a task of that name starts or is removed.
//
// Locks: the list lock guards both lists and is taken again by PostTaskCount inside it; the queue mutex guards the
// running workers and the pending queue. The two are never held together.
//
// File names from the page and from downloadlist.dat must be plain names (plain_file_name.h): anything else is
// refused, and so is a page's name that leaves no room for its part file's suffix.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/soft_task_info.h"
#include "kit/win_defs.h"

class CDownLoadTask;

class CDownloadTaskMgr : public std::enable_shared_from_this<CDownloadTaskMgr> {
 public:
  static constexpr std::size_t kMaxRunningTasks = 5;
  static constexpr std::uint32_t kInstallWaitMs = 180000;
  // The longest part-file suffix: "." + an 8-digit tag + "-" + a 20-digit token + ".part".
  static constexpr std::size_t kPartSuffixRoom = 35;

  // Tests make their own (always through std::make_shared: tasks keep their manager alive).
  CDownloadTaskMgr();
  CDownloadTaskMgr(const CDownloadTaskMgr&) = delete;
  CDownloadTaskMgr& operator=(const CDownloadTaskMgr&) = delete;
  ~CDownloadTaskMgr();

  // The process-wide manager, made on first use and never destroyed: workers may still use it while the process
  // exits.
  static CDownloadTaskMgr& GetInstance();

  void SetOwnerWindow(HWND owner);
  HWND OwnerWindow() const;

  // Accepts a request (the page's task JSON) and starts it or queues it. False, with nothing changed, for a text
  // that does not parse, a missing or non-plain "filename", a missing "downurl", or a soft id still downloading,
  // queued or failed.
  bool AddTask(const std::wstring& taskText);
  // Cancels every task of the soft id and removes its records and their files. Always true.
  bool RemoveTask(std::int32_t softId);
  // A retry of the soft id's task: the request of its downloading record, else the one of its completed record
  // (records restored from downloadlist.dat have none; then the text is empty). The downloading record goes and its
  // worker is asked to stop; no file is deleted, and the completed record stays for the new task to update: the new
  // task takes a complete package already in the folder and goes on to the install step, or downloads it again.
  std::wstring TakeRetryRequest(std::int32_t softId);
  // The completed records whose task installed its program (state 3) while none of the registry paths of their
  // request is there any more: the program has been uninstalled since. They go back to state 0, so the page no
  // longer hears that the program is installed; their soft ids are returned. Reads the registry: not for the UI
  // thread.
  std::vector<std::int32_t> ForgetUninstalled();
  // Applies a progress text a task posted. False when it does not parse.
  bool UpdateState(const std::wstring& progressText);
  // Posts WM_ZEDAROV_DOWNLOAD_COUNT with the number of downloading records that have not failed. False without an
  // owner window.
  bool PostTaskCount();

  // downloadlist.dat beside the program: read into the completed list (records with a non-plain file name are
  // skipped), and written from it (an empty list leaves an empty file).
  bool LoadDownloadList();
  bool SaveDownloadList();
  static std::wstring DownloadListPath();

  // The download folder, with its trailing separator: the setting zedarov_download_path when set (the incoming
  // text is its default), else "zedarov\download\" in the user's local application data, created. Always true.
  static bool GetDefaultDownloadDir(std::wstring& folder);

  // Copies taken under the list lock.
  std::vector<SoftTaskInfo> CopyDownloadingList() const;
  std::vector<SoftTaskInfo> CopyCompletedList() const;

  // No worker running and none waiting.
  bool IsIdle();

  // What a task asks of its manager. Each is a no-op (false) once the token is no longer current.
  bool IsCurrent(std::uint64_t token) const;
  bool MarkFailed(std::uint64_t token);
  // Where the task with the token writes the package before it is complete.
  std::wstring PartPath(const std::wstring& packagePath, std::uint64_t token) const;
  // Renames the finished part file over the package's name while the task is still current.
  bool PublishPackage(std::uint64_t token, const std::wstring& partPath, const std::wstring& packagePath);
  // Posts a message for the task while holding the list lock, so nothing of a task arrives after its cancel.
  bool PostForTask(HWND owner, std::uint64_t token, UINT message, std::wstring text);
  bool PostForTask(HWND owner, std::uint64_t token, UINT message, WPARAM wParam);
  void OnWorkerFinished(std::uint64_t token);

  // The installed-software scan asked for after a task's activity ends; the scanner's RequestScan by default.
  void SetRescanRequest(std::function<void()> request);
  // The icon fetch asked for each new task (logo URL, soft id); by default the icon manager's, when its cache
  // holds no icon for the soft id.
  void SetIconRequest(std::function<void(const std::wstring&, std::int32_t)> request);
  // Run by a task right before it publishes its package (tests cancel there, racing the publish).
  void SetBeforePublishForTesting(std::function<void()> hook);
  // How long an installer is waited for (kInstallWaitMs by default).
  void SetInstallWaitMs(std::uint32_t ms) { installWaitMs_.store(ms); }
  std::uint32_t InstallWaitMs() const { return installWaitMs_.load(); }

 private:
  struct Record {
    SoftTaskInfo info;
    std::uint64_t token = 0;  // 0: restored from downloadlist.dat
    std::wstring folder;      // where the task put the package; empty: the current download folder
  };
  struct Worker;

  std::shared_ptr<CDownLoadTask> AcceptTask(const std::wstring& taskText);
  void StartOrQueue(std::shared_ptr<CDownLoadTask> task);
  void StartWorker(std::shared_ptr<CDownLoadTask> task);
  void StopWorkers(const std::vector<std::uint64_t>& tokens);
  bool PostTaskCountLocked();
  Record* FindDownloading(std::int32_t softId);
  Record* FindCompleted(std::int32_t softId);
  static void DeletePackage(const Record& record);
  static std::wstring FolderOf(const Record& record);
  // Deletes the part files of the name in the folder that belong to no task of this manager. List lock held.
  void RemoveStalePartFiles(const std::wstring& folder, const std::wstring& fileName);
  bool IsCurrentLocked(std::uint64_t token) const;

  std::atomic<HWND> owner_{nullptr};
  mutable std::recursive_mutex listLock_;
  std::vector<Record> downloading_;
  std::vector<Record> completed_;
  std::uint64_t nextToken_ = 1;
  const std::wstring partTag_;  // 8 hex digits, random per manager

  std::mutex queueMutex_;
  std::vector<std::unique_ptr<Worker>> running_;
  std::deque<std::shared_ptr<CDownLoadTask>> pending_;

  std::function<void()> rescanRequest_;
  std::function<void(const std::wstring&, std::int32_t)> iconRequest_;
  std::function<void()> beforePublish_;
  std::atomic<std::uint32_t> installWaitMs_{kInstallWaitMs};
};
