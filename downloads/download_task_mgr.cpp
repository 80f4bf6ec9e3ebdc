/*
 * Keeps the software download records of one manager, runs their download tasks a bounded number
 * at a time, and ties each record to its task's part file through a numeric token. Accepting a
 * request parses its JSON into a record under the list lock, gives it a fresh token and wraps it
 * in a task; StartOrQueue then runs the task on a worker thread or queues it until
 * OnWorkerFinished frees a slot. State reports move a record from the downloading list to the
 * completed list once it starts installing. A task publishes its package, or posts to the owner
 * window, only while its token is still in one of the lists, so a task whose record was removed or
 * retried changes nothing. The list lock guards the records and callbacks, the queue mutex guards
 * the workers; each method that needs both takes them one after the other, never nested.
 */
#include "downloads/download_task_mgr.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <random>
#include <utility>

#include "downloads/down_load_task.h"
#include "downloads/plain_file_name.h"
#include "downloads/q_download_icon_mgr.h"
#include "downloads/soft_task_state.h"
#include "foundation/helpers/no_destructor.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/settings/setting_data.h"
#include "foundation/settings/simple_thread.h"
#include "foundation/vqjson/document.h"
#include "kit/messages/window_messages.h"
#include "platform/fs/fs.h"
#include "platform/shellfolders/shell_folders.h"
#include "foundation/messages/window_messages.h"
#include "software/install_zedarov.h"

namespace {

constexpr wchar_t kDownloadListRelativePath[] = L"data\\zedarov\\downloadlist.dat";
constexpr wchar_t kDownloadFolderName[] = L"zedarov\\download\\";
// What the icon manager is told for a download's icon; nobody is notified.
constexpr std::int32_t kIconNotifyValue = 3;

std::int32_t IntMember(const VqJsonEx::Handle& object, std::wstring_view key) {
  return object.Find(key).GetInt();
}

std::wstring StringMember(const VqJsonEx::Handle& object, std::wstring_view key) {
  return object.Find(key).GetString();
}

// Eight lowercase hex digits from one random 32-bit value, made once per manager; part files with
// another tag belong to another manager and count as stale.
std::wstring RandomPartTag() {
  std::random_device random;
  wchar_t tag[9];
  std::swprintf(tag, std::size(tag), L"%08x", static_cast<unsigned>(random()));
  return tag;
}

// Lowercase only, matching the "%08x" output of RandomPartTag.
bool IsHexDigits(std::wstring_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](wchar_t c) {
           return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
         });
}

// "<tag>-<token>" of a part file's name "<fileName>.<tag>-<token>.part"; false for any other name.
bool ParsePartFileName(std::wstring_view name, std::wstring_view fileName, std::wstring_view& tag,
                       std::uint64_t& token) {
  // Example: name "setup.exe.0a1b2c3d-42.part" with fileName "setup.exe" leaves middle
  // ".0a1b2c3d-42"; the dot at 0 and dash at 9 pass, the tag is "0a1b2c3d" and the token 42.
  constexpr std::wstring_view kSuffix = L".part";
  if (!name.starts_with(fileName) || !name.ends_with(kSuffix)) return false;
  std::wstring_view middle = name.substr(fileName.size(), name.size() - fileName.size() - kSuffix.size());
  // Eleven characters is the shortest middle: a dot, eight tag digits, a dash and a token that may
  // be empty (read as 0).
  if (middle.size() < 11 || middle[0] != L'.' || middle[9] != L'-') return false;
  tag = middle.substr(1, 8);
  const std::wstring_view digits = middle.substr(10);
  if (!IsHexDigits(tag, 8) || digits.size() > 20) return false;
  token = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    token = token * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return true;
}

// Whether one of the registry paths a request names ("reg") is there.
bool HasRegistryPathPresent(const std::wstring& request) {
  // A request that does not parse counts as having no registry path present, so ForgetUninstalled
  // treats it as uninstalled.
  VqJsonEx::Document document;
  if (!document.Parse(request)) return false;
  const VqJsonEx::Handle paths = document.Find(L"reg");
  for (std::int32_t i = 0; i < paths.Count(); ++i) {
    const VqJsonEx::Handle path = paths.ElementAt(i);
    if (path.GetKind() == VqJsonEx::ValueKind::String && CDownLoadTask::IsRegKeyPresent(path.GetString())) return true;
  }
  return false;
}

// The states after which a task no longer counts as active, so the count is reposted and a rescan
// is requested.
bool IsEndOfActivity(std::int32_t state) {
  return state == static_cast<std::int32_t>(SoftTaskState::None) ||
         state == static_cast<std::int32_t>(SoftTaskState::Installed) ||
         state == static_cast<std::int32_t>(SoftTaskState::Failed);
}

}  // namespace

// One running task: its token finds it again for OnWorkerFinished and StopWorkers.
struct CDownloadTaskMgr::Worker {
  std::uint64_t token = 0;
  CSimpleThread slot;
};

CDownloadTaskMgr::CDownloadTaskMgr()
    : partTag_(RandomPartTag()),
      rescanRequest_([] { CInstallZedaRov::GetInstance().RequestScan(); }),
      iconRequest_([](const std::wstring& logo, std::int32_t softId) {
        QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
        if (platform::fs::PathFileExists(icons.IconCacheFolder() + std::to_wstring(softId) + L".png")) return;
        icons.DownloadSoftIcon(logo, softId, kIconNotifyValue, nullptr);
      }) {}

CDownloadTaskMgr::~CDownloadTaskMgr() = default;

CDownloadTaskMgr& CDownloadTaskMgr::GetInstance() {
  // Held by a shared_ptr because AcceptTask hands each task shared_from_this, which needs the
  // manager to be owned that way; NoDestructor keeps it alive through program exit.
  static NoDestructor<std::shared_ptr<CDownloadTaskMgr>> instance(std::make_shared<CDownloadTaskMgr>());
  return *instance.get();
}

void CDownloadTaskMgr::SetOwnerWindow(HWND owner) { owner_.store(owner); }

HWND CDownloadTaskMgr::OwnerWindow() const { return owner_.load(); }

void CDownloadTaskMgr::SetRescanRequest(std::function<void()> request) {
  // Taken because UpdateState copies this callback and AcceptTask calls the icon callback under
  // the same lock.
  std::lock_guard lock(listLock_);
  rescanRequest_ = std::move(request);
}

void CDownloadTaskMgr::SetIconRequest(std::function<void(const std::wstring&, std::int32_t)> request) {
  std::lock_guard lock(listLock_);
  iconRequest_ = std::move(request);
}

bool CDownloadTaskMgr::AddTask(const std::wstring& taskText) {
  std::shared_ptr<CDownLoadTask> task = AcceptTask(taskText);
  if (!task) return false;
  StartOrQueue(std::move(task));
  return true;
}

std::shared_ptr<CDownLoadTask> CDownloadTaskMgr::AcceptTask(const std::wstring& taskText) {
  VqJsonEx::Document document;
  // An empty text, unparsable JSON, a file name without room for the part suffix or an empty URL
  // is refused before anything is registered.
  if (taskText.empty() || !document.Parse(taskText)) return nullptr;
  Record record;
  record.info.softId = IntMember(document, L"softid");
  record.info.downUrl = StringMember(document, L"downurl");
  record.info.logo = StringMember(document, L"filelogo");
  record.info.fileName = StringMember(document, L"filename");
  record.info.softName = StringMember(document, L"softname");
  record.info.state = static_cast<std::int32_t>(SoftTaskState::Queued);
  record.info.taskJson = taskText;
  if (!IsPlainFileNameWithRoom(record.info.fileName, kPartSuffixRoom) || record.info.downUrl.empty()) return nullptr;
  std::wstring folder;
  GetDefaultDownloadDir(folder);
  record.folder = folder;
  {
    std::lock_guard lock(listLock_);
    // Only one download per soft id at a time; a completed record with the same id does not block
    // a new download.
    if (FindDownloading(record.info.softId) != nullptr) return nullptr;
    // The token is given and the record listed before the task exists, so the task's token is
    // current from its first step.
    record.token = nextToken_++;
    downloading_.push_back(record);
    // Runs under the list lock because it checks tokens with IsCurrentLocked; part files of this
    // name from removed tasks or other managers are deleted here.
    RemoveStalePartFiles(folder, record.info.fileName);
    if (iconRequest_) iconRequest_(record.info.logo, record.info.softId);
    PostTaskCountLocked();
  }
  return std::make_shared<CDownLoadTask>(shared_from_this(), taskText, OwnerWindow(), folder, record.token);
}

void CDownloadTaskMgr::StartOrQueue(std::shared_ptr<CDownLoadTask> task) {
  std::lock_guard lock(queueMutex_);
  // At kMaxRunningTasks workers the task waits in FIFO order in pending_ until a worker finishes.
  if (running_.size() >= kMaxRunningTasks) {
    pending_.push_back(std::move(task));
    return;
  }
  StartWorker(std::move(task));
}

// Called with the queue mutex held.
void CDownloadTaskMgr::StartWorker(std::shared_ptr<CDownLoadTask> task) {
  auto worker = std::make_unique<Worker>();
  worker->token = task->Token();
  // The Worker lives on the heap, so this reference stays valid when running_ grows.
  Worker& started = *worker;
  running_.push_back(std::move(worker));
  if (!started.slot.Start(std::move(task))) {
    // No thread: the task never runs, so its record must not wait for ever as queued.
    const std::uint64_t token = started.token;
    // The failed worker is the last entry pushed, and the queue mutex is still held, so pop_back
    // removes exactly it.
    running_.pop_back();
    MarkFailed(token);
  }
}

void CDownloadTaskMgr::OnWorkerFinished(std::uint64_t token) {
  std::lock_guard lock(queueMutex_);
  // Frees the slot first, then starts at most one pending task, keeping the running count at or
  // below the cap.
  std::erase_if(running_, [token](const std::unique_ptr<Worker>& worker) { return worker->token == token; });
  if (pending_.empty()) return;
  std::shared_ptr<CDownLoadTask> next = std::move(pending_.front());
  pending_.pop_front();
  StartWorker(std::move(next));
}

void CDownloadTaskMgr::StopWorkers(const std::vector<std::uint64_t>& tokens) {
  const auto cancelled = [&tokens](std::uint64_t token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
  };
  std::lock_guard lock(queueMutex_);
  // Queued tasks are simply dropped; running ones are asked to stop through their thread slot.
  std::erase_if(pending_, [&](const std::shared_ptr<CDownLoadTask>& task) { return cancelled(task->Token()); });
  for (const std::unique_ptr<Worker>& worker : running_) {
    if (cancelled(worker->token)) worker->slot.Stop();
  }
}

bool CDownloadTaskMgr::RemoveTask(std::int32_t softId) {
  std::vector<std::uint64_t> cancelled;
  {
    std::lock_guard lock(listLock_);
    std::vector<Record> removed;
    // The index is recovered from the pointer because erase needs an iterator; the record is moved
    // out first so it survives the erase.
    if (Record* record = FindDownloading(softId)) {
      removed.push_back(std::move(*record));
      downloading_.erase(downloading_.begin() + (record - downloading_.data()));
    }
    if (Record* record = FindCompleted(softId)) {
      removed.push_back(std::move(*record));
      completed_.erase(completed_.begin() + (record - completed_.data()));
    }
    // A soft id can have both a downloading and a completed record; both lose their package file
    // and their tokens.
    for (const Record& record : removed) {
      DeletePackage(record);
      cancelled.push_back(record.token);
      // The cancelled task's own part file is no longer any task's either.
      RemoveStalePartFiles(FolderOf(record), record.info.fileName);
    }
    PostTaskCountLocked();
  }
  // Stopped only after the list lock is released; the tokens are no longer current, so anything
  // those tasks still try to publish or post is refused.
  StopWorkers(cancelled);
  // Returns true even when no record had this soft id.
  return true;
}

std::wstring CDownloadTaskMgr::TakeRetryRequest(std::int32_t softId) {
  std::wstring request;
  std::vector<std::uint64_t> dropped;
  {
    std::lock_guard lock(listLock_);
    // A download in progress is dropped and its worker stopped; a completed record stays and only
    // its request is copied. Neither gives an empty string.
    if (Record* record = FindDownloading(softId)) {
      request = record->info.taskJson;
      dropped.push_back(record->token);
      downloading_.erase(downloading_.begin() + (record - downloading_.data()));
      PostTaskCountLocked();
    } else if (const Record* done = FindCompleted(softId)) {
      request = done->info.taskJson;
    }
  }
  StopWorkers(dropped);
  return request;
}

std::vector<std::int32_t> CDownloadTaskMgr::ForgetUninstalled() {
  std::vector<std::pair<std::int32_t, std::wstring>> installed;
  {
    std::lock_guard lock(listLock_);
    // Copied under the lock so the registry checks below run without holding it.
    for (const Record& record : completed_) {
      if (record.info.state == static_cast<std::int32_t>(SoftTaskState::Installed)) {
        installed.emplace_back(record.info.softId, record.info.taskJson);
      }
    }
  }
  std::vector<std::int32_t> gone;
  for (const auto& [softId, request] : installed) {
    if (!HasRegistryPathPresent(request)) gone.push_back(softId);
  }
  std::lock_guard lock(listLock_);
  for (const std::int32_t softId : gone) {
    Record* record = FindCompleted(softId);
    // Rechecked because the record may have been removed or changed while the lock was released.
    if (record && record->info.state == static_cast<std::int32_t>(SoftTaskState::Installed)) {
      record->info.state = static_cast<std::int32_t>(SoftTaskState::None);
    }
  }
  return gone;
}

// Unknown soft ids are ignored but still count as success; only unparsable text returns false.
bool CDownloadTaskMgr::UpdateState(const std::wstring& progressText) {
  VqJsonEx::Document document;
  if (!document.Parse(progressText)) return false;
  const std::int32_t softId = IntMember(document, L"softid");
  const std::int32_t state = IntMember(document, L"state");
  const std::int32_t progress = IntMember(document, L"progress");
  const std::wstring speed = StringMember(document, L"speed");
  std::function<void()> rescan;
  {
    std::lock_guard lock(listLock_);
    if (Record* record = FindDownloading(softId)) {
      record->info.state = state;
      record->info.progress = progress;
      record->info.speed = speed;
      // Installing moves the record to the completed list; an earlier completed record for this id
      // is kept but takes over the new token and folder.
      if (state == static_cast<std::int32_t>(SoftTaskState::Installing)) {
        if (Record* done = FindCompleted(softId)) {
          // The installing task is the one that acts for this soft id from now on.
          done->token = record->token;
          done->folder = record->folder;
        } else {
          completed_.push_back(*record);
        }
        downloading_.erase(downloading_.begin() + (record - downloading_.data()));
      }
    }
    // Also hits the record just moved, so a completed record shows no progress or speed.
    if (Record* record = FindCompleted(softId)) {
      record->info.state = state;
      record->info.progress = 0;
      record->info.speed.clear();
    }
    if (IsEndOfActivity(state)) {
      PostTaskCountLocked();
      // Copied and called outside the lock so the rescan can call back into this manager.
      rescan = rescanRequest_;
    }
  }
  if (rescan) rescan();
  return true;
}

bool CDownloadTaskMgr::PostTaskCount() {
  std::lock_guard lock(listLock_);
  return PostTaskCountLocked();
}

bool CDownloadTaskMgr::PostTaskCountLocked() {
  const HWND owner = OwnerWindow();
  if (owner == nullptr) return false;
  // Failed downloads stay in the list but are left out of the count sent to the owner window.
  const auto active = std::count_if(downloading_.begin(), downloading_.end(), [](const Record& record) {
    return record.info.state != static_cast<std::int32_t>(SoftTaskState::Failed);
  });
  // Returns false without an owner window, so counts before SetOwnerWindow are not sent.
  return kit::PostMessage(owner, WM_ZEDAROV_DOWNLOAD_COUNT, static_cast<WPARAM>(active), 0);
}

std::wstring CDownloadTaskMgr::DownloadListPath() { return GetExeFolder() + kDownloadListRelativePath; }

bool CDownloadTaskMgr::LoadDownloadList() {
  const std::wstring path = DownloadListPath();
  VqJsonEx::Document document;
  if (!platform::fs::PathFileExists(path) || !document.LoadFile(path)) return false;
  if (document.GetKind() != VqJsonEx::ValueKind::Array) return false;
  std::lock_guard lock(listLock_);
  for (std::int32_t i = 0; i < document.Count(); ++i) {
    const VqJsonEx::Handle element = document.ElementAt(i);
    Record record;
    record.info.softId = IntMember(element, L"softId");
    record.info.fileName = StringMember(element, L"fileName");
    record.info.softName = StringMember(element, L"softName");
    // Only id, file name and soft name are stored; records without a plain file name are skipped,
    // and those kept have no folder or token, so FolderOf uses the default folder for them.
    if (IsPlainFileName(record.info.fileName)) completed_.push_back(std::move(record));
  }
  return true;
}

bool CDownloadTaskMgr::SaveDownloadList() {
  // Writes the same three fields LoadDownloadList reads back.
  const std::vector<SoftTaskInfo> records = CopyCompletedList();
  VqJsonEx::Document document;
  for (std::size_t i = 0; i < records.size(); ++i) {
    document.MakeRootArray();
    VqJsonEx::Handle element = document.Element(static_cast<std::int32_t>(i));
    element.Member(L"fileName").SetString(records[i].fileName);
    element.Member(L"softId").SetInt(records[i].softId);
    element.Member(L"softName").SetString(records[i].softName);
  }
  return document.SaveFile(DownloadListPath());
}

bool CDownloadTaskMgr::GetDefaultDownloadDir(std::wstring& folder) {
  CSettingData::ReadDownloadPath(folder);
  if (!folder.empty()) {
    // A configured "D:\Down" becomes "D:\Down\", so file names can be appended directly.
    AppendTrailingBackslash(folder);
    return true;
  }
  std::wstring localAppData;
  platform::shellfolders::SHGetSpecialFolderPath(platform::shellfolders::CSIDL_LOCAL_APPDATA, true, localAppData);
  AppendTrailingBackslash(localAppData);
  folder = localAppData + kDownloadFolderName;
  if (!platform::fs::PathFileExists(folder)) CreateDirectoryRecursive(folder);
  return true;
}

std::vector<SoftTaskInfo> CDownloadTaskMgr::CopyDownloadingList() const {
  std::lock_guard lock(listLock_);
  std::vector<SoftTaskInfo> copy;
  for (const Record& record : downloading_) copy.push_back(record.info);
  return copy;
}

std::vector<SoftTaskInfo> CDownloadTaskMgr::CopyCompletedList() const {
  std::lock_guard lock(listLock_);
  std::vector<SoftTaskInfo> copy;
  for (const Record& record : completed_) copy.push_back(record.info);
  return copy;
}

bool CDownloadTaskMgr::IsIdle() {
  std::lock_guard lock(queueMutex_);
  return running_.empty() && pending_.empty();
}

bool CDownloadTaskMgr::IsCurrent(std::uint64_t token) const {
  std::lock_guard lock(listLock_);
  return IsCurrentLocked(token);
}

bool CDownloadTaskMgr::IsCurrentLocked(std::uint64_t token) const {
  const auto hasToken = [token](const Record& record) { return record.token == token; };
  // A token is current while any downloading or completed record carries it; RemoveTask and
  // TakeRetryRequest end that.
  return std::any_of(downloading_.begin(), downloading_.end(), hasToken) ||
         std::any_of(completed_.begin(), completed_.end(), hasToken);
}

bool CDownloadTaskMgr::MarkFailed(std::uint64_t token) {
  std::lock_guard lock(listLock_);
  // Only a downloading record can be marked; an unknown or completed token returns false.
  for (Record& record : downloading_) {
    if (record.token != token) continue;
    record.info.state = static_cast<std::int32_t>(SoftTaskState::Failed);
    return true;
  }
  return false;
}

std::wstring CDownloadTaskMgr::PartPath(const std::wstring& packagePath, std::uint64_t token) const {
  // Example: "C:\x\setup.exe" with tag "0a1b2c3d" and token 7 gives
  // "C:\x\setup.exe.0a1b2c3d-7.part", the form ParsePartFileName reads back.
  return packagePath + L"." + partTag_ + L"-" + std::to_wstring(token) + L".part";
}

void CDownloadTaskMgr::RemoveStalePartFiles(const std::wstring& folder, const std::wstring& fileName) {
  std::vector<platform::fs::DirEntry> entries;
  if (!platform::fs::ListDirectory(folder, entries)) return;
  for (const platform::fs::DirEntry& entry : entries) {
    std::wstring_view tag;
    std::uint64_t token = 0;
    if (!entry.info.isRegularFile || !ParsePartFileName(entry.name, fileName, tag, token)) continue;
    // Kept only when the tag is this manager's and the token still belongs to a record; every
    // other matching part file is deleted.
    if (tag == partTag_ && IsCurrentLocked(token)) continue;
    platform::fs::DeleteFile(folder + entry.name);
  }
}

void CDownloadTaskMgr::SetBeforePublishForTesting(std::function<void()> hook) {
  std::lock_guard lock(listLock_);
  beforePublish_ = std::move(hook);
}

bool CDownloadTaskMgr::PublishPackage(std::uint64_t token, const std::wstring& partPath,
                                      const std::wstring& packagePath) {
  std::function<void()> beforePublish;
  {
    std::lock_guard lock(listLock_);
    // The hook is copied under the lock and run without it, so it can call methods that take the
    // lock.
    beforePublish = beforePublish_;
  }
  if (beforePublish) beforePublish();
  std::lock_guard lock(listLock_);
  // The check and the move happen under one lock hold, so a removal cannot slip in between them.
  if (!IsCurrent(token)) return false;
  return platform::fs::MoveFileEx(partPath, packagePath, platform::fs::MOVEFILE_REPLACE_EXISTING);
}

bool CDownloadTaskMgr::PostForTask(HWND owner, std::uint64_t token, UINT message, std::wstring text) {
  std::lock_guard lock(listLock_);
  // Messages of a task whose token is no longer current are dropped, as are those without an owner
  // window.
  if (owner == nullptr || !IsCurrent(token)) return false;
  return kit::PostMessage(owner, message, kit::MakeHeapText(std::move(text)), 0);
}

bool CDownloadTaskMgr::PostForTask(HWND owner, std::uint64_t token, UINT message, WPARAM wParam) {
  std::lock_guard lock(listLock_);
  if (owner == nullptr || !IsCurrent(token)) return false;
  return kit::PostMessage(owner, message, wParam, 0);
}

CDownloadTaskMgr::Record* CDownloadTaskMgr::FindDownloading(std::int32_t softId) {
  for (Record& record : downloading_) {
    if (record.info.softId == softId) return &record;
  }
  return nullptr;
}

CDownloadTaskMgr::Record* CDownloadTaskMgr::FindCompleted(std::int32_t softId) {
  for (Record& record : completed_) {
    if (record.info.softId == softId) return &record;
  }
  return nullptr;
}

std::wstring CDownloadTaskMgr::FolderOf(const Record& record) {
  std::wstring folder = record.folder;
  // Records loaded from the saved list have no folder, so the current default folder stands in.
  if (folder.empty()) GetDefaultDownloadDir(folder);
  return folder;
}

void CDownloadTaskMgr::DeletePackage(const Record& record) {
  const std::wstring path = JoinPlainFileName(FolderOf(record), record.info.fileName);
  // An empty path from JoinPlainFileName deletes nothing.
  if (!path.empty()) platform::fs::DeleteFile(path);
}
