/*
 * Turns submitted links and task texts into engine downloads, and completes them once the engine
 * has finished them. SubmitDownload builds a task text, and SendTask registers it, sets the
 * engine's folder, picks a gid and a request body, and remembers the gid before the request goes
 * out. SendUnderGid then starts an engine when none runs, and AwaitVerdict keeps asking a silent
 * engine until it decides. Later, OnDownloadComplete reads the gid from shared memory, looks its
 * task text up in the gid map, reports, and runs or shows the file the engine's status names. The
 * hooks, registered tasks, gid map and engine folder each sit behind their own mutex and are
 * copied out before use.
 */
#include "downloads/aria2_task_mgr.h"

#include <atomic>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <optional>

#include "downloads/aria2_link.h"
#include "downloads/aria2_rpc.h"
#include "downloads/plain_file_name.h"
#include "downloads/soft_task_state.h"
#include "foundation/helpers/shell_helpers.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/fs/fs.h"
#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/ipc/shared_memory.h"
#include "platform/process/process.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "platform/thread/sleep.h"
#include "platform/thread/thread_handle.h"
#include "platform/trace/trace.h"
#include "service/usage_events.h"

namespace {

constexpr wchar_t kGidSharedMemoryName[] = L"GidSharedMemory";
// How often a running engine that does not answer is asked again whether it has taken a download.
constexpr std::chrono::milliseconds kSilentEngineRetry{1000};

// Atomic because tasks are submitted from threads of their own; the first soft id handed out is 1.
std::atomic<std::int32_t> g_lastSoftId{0};

std::int32_t NextSoftId() { return ++g_lastSoftId; }

// Waits `time` in short steps; true as soon as the calling thread is asked to stop.
bool StopRequestedWithin(std::chrono::milliseconds time) {
  // With 50 ms steps, a 1000 ms wait checks the stop request about 20 times and notices a stop
  // within one step.
  constexpr std::chrono::milliseconds kStep{50};
  const auto until = std::chrono::steady_clock::now() + time;
  while (!platform::IsStopRequested()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::Sleep(static_cast<std::uint32_t>(kStep.count()));
  }
  return true;
}

// The link's name fills both filename and softname; downloadpath is left out when empty, so
// SendTask falls back to the default folder.
std::wstring MakeTaskText(std::int32_t softId, const std::wstring& name, const std::wstring& downUrl,
                          const std::wstring& downloadPath) {
  VqJsonEx::Document task;
  task.Member(L"softid").SetInt(softId);
  task.Member(L"filename").SetString(name);
  task.Member(L"softname").SetString(name);
  task.Member(L"downurl").SetString(downUrl);
  if (!downloadPath.empty()) task.Member(L"downloadpath").SetString(downloadPath);
  return task.ToString();
}

std::wstring Lowercase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Text after the name's last '.', the whole name when it has none.
std::wstring ExtensionOf(const std::wstring& name) {
  // For example "Setup.EXE" gives "exe", and "README", having no dot, gives "readme".
  const std::size_t dot = name.rfind(L'.');
  return Lowercase(dot == std::wstring::npos ? name : name.substr(dot + 1));
}

std::wstring FileNameOf(const std::wstring& path) {
  // Both separators count, so "C:\dl\a.exe" and "/dl/a.exe" both give "a.exe".
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring WithoutMetadataPrefix(std::wstring name) {
  // Each search starts again from the front, so every occurrence goes, even one that a removal
  // joins from the pieces around it.
  for (std::size_t at = name.find(kMetadataPrefix); at != std::wstring::npos; at = name.find(kMetadataPrefix)) {
    name.erase(at, kMetadataPrefix.size());
  }
  return name;
}

// The "result" member of a reply that parses; false otherwise.
bool ReadResult(VqJsonEx::Document& reply, const std::wstring& text, VqJsonEx::Handle& result) {
  // True even when the reply has no result member; callers then check the kind or strings of what
  // Find gave.
  if (text.empty() || !reply.Parse(text)) return false;
  result = reply.Find(L"result");
  return true;
}

// Takes the hand-off text and marks the area consumed, so the second instance stops waiting.
std::wstring TakeGidText() {
  platform::ipc::SharedMemory area;
  if (!area.Open(kGidSharedMemoryName)) return {};
  // The text is read before Clear empties the area; an area that cannot be opened gives empty
  // text, which OnDownloadComplete ignores.
  const std::wstring text = platform::text::AnsiToWide(area.ReadText());
  area.Clear();
  return text;
}

// Whether the host path lies inside the folder (which it may not be itself).
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Both are normalized first: "/dl/a/../b.iso" against "/dl" gives "b.iso" and is inside, while
  // "/x/b.iso" gives "../x/b.iso" and is not.
  const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  // Empty means the two cannot be related, and "." means the path is the folder itself.
  if (relative.empty() || relative == ".") return false;
  for (const auto& part : relative) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

CAria2TaskMgr::CAria2TaskMgr(Aria2EngineConfig engine, Aria2TaskHooks hooks)
    : engine_(std::move(engine)), hooks_(std::move(hooks)) {}

void CAria2TaskMgr::SetHooks(Aria2TaskHooks hooks) {
  std::lock_guard guard(hooksLock_);
  hooks_ = std::move(hooks);
}

Aria2TaskHooks CAria2TaskMgr::Hooks() const {
  // A copy, so each hook is called with no lock held.
  std::lock_guard guard(hooksLock_);
  return hooks_;
}

std::wstring CAria2TaskMgr::DefaultFolder() const {
  const Aria2TaskHooks hooks = Hooks();
  // Empty when no hook is set; HostFolder then empties every add body, and a task without its own
  // folder is refused.
  return hooks.defaultDownloadDir ? hooks.defaultDownloadDir() : std::wstring();
}

void CAria2TaskMgr::StartDownload(const std::wstring& link, const std::wstring& folder) {
  SubmitDownload(link, folder);
}

EngineAddResult CAria2TaskMgr::SubmitDownload(const std::wstring& link, const std::wstring& folder,
                                              const std::function<void()>& onEngineSilent) {
  const std::wstring unwrapped = DecodeThunderLink(link);
  const std::wstring& target = unwrapped.empty() ? link : unwrapped;
  const EngineLinkKind kind = ClassifyEngineLink(target);
  if (kind == EngineLinkKind::None) return EngineAddResult::kRefused;
  const std::wstring name = EngineFileNameForLink(kind, target);
  return SendTask(MakeTaskText(NextSoftId(), name, target, folder.empty() ? DefaultFolder() : folder),
                  onEngineSilent);
}

bool CAria2TaskMgr::AddTask(const std::wstring& taskText) {
  // Only kTaken counts; kStopped and kEngineDown also give false, and no silence callback is
  // passed.
  return SendTask(taskText, {}) == EngineAddResult::kTaken;
}

EngineAddResult CAria2TaskMgr::SendTask(const std::wstring& taskText, const std::function<void()>& onEngineSilent) {
  VqJsonEx::Document task;
  if (taskText.empty() || !task.Parse(taskText)) return EngineAddResult::kRefused;
  const std::wstring downUrl = task.Find(L"downurl").GetString();
  std::wstring folder = task.Find(L"downloadpath").GetString();
  // A duplicate soft id, an empty link or a name that is not plain is refused here, before the
  // engine is contacted.
  if (!RegisterTask(taskText)) return EngineAddResult::kRefused;
  if (folder.empty()) folder = DefaultFolder();
  // The result of setting the engine's global folder is not checked; the add request names its own
  // folder anyway.
  SetDownloadDir();

  const std::wstring gid = Aria2Engine::NewGid();
  const std::int32_t softId = task.Find(L"softid").GetInt();
  AddBody body;
  if (ClassifyEngineLink(downUrl) == EngineLinkKind::Torrent) {
    // A torrent is sent by content: the file needs a size above zero and at most
    // kMaxTorrentFileBytes (8 MiB), and must be read whole.
    const std::int64_t size = platform::fs::GetFileSize(downUrl);
    std::string torrent;
    if (size <= 0 || size > aria2rpc::kMaxTorrentFileBytes || !platform::fs::ReadWholeFile(downUrl, torrent)) {
      return EngineAddResult::kRefused;
    }
    // The body is a function of the token so it can be rebuilt under a freshly started engine's
    // secret; the lambda keeps its own copies of the bytes, folder and gid.
    body = [=](const std::string& token) { return aria2rpc::AddTorrentBody(token, softId, torrent, folder, gid); };
  } else {
    body = [=](const std::string& token) { return aria2rpc::AddUriBody(token, softId, downUrl, folder, gid); };
  }
  // The body is built once as a check: it is empty when HostFolder rejects the folder.
  if (gid.empty() || body(engine_.Token()).empty()) return EngineAddResult::kRefused;

  // Remembered before it is sent: an engine that takes it after the wait for its answer was given up still has
  // its completion followed.
  RememberGid(gid, taskText);
  const EngineAddResult result = SendUnderGid(body, gid, taskText, onEngineSilent);
  // On kTaken the entry stays, perhaps moved to the engine's gid, and on kStopped it stays because
  // the engine may still take the download.
  if (result == EngineAddResult::kRefused || result == EngineAddResult::kEngineDown) ForgetGid(gid);
  return result;
}

EngineAddResult CAria2TaskMgr::SendUnderGid(const AddBody& body, const std::wstring& gid,
                                            const std::wstring& taskText,
                                            const std::function<void()>& onEngineSilent) {
  Aria2Engine::Answer answer = PostAdd(body(engine_.Token()));
  // Without an engine of ours nobody took it: what answered, if anything did, is an engine that does not know this
  // run's secret (one ending, or another program's), which refuses every call.
  if (TakenGid(answer).empty() && engine_.FindEngineProcess() == 0) {
    if (!engine_.LaunchEngine()) return EngineAddResult::kEngineDown;
    // A fresh engine needs a moment before it listens, knows only the new secret and has no folder yet.
    engine_.WaitUntilAnswering();
    SetDownloadDir();
    // Rebuilt so the body carries the new engine's secret.
    answer = PostAdd(body(engine_.Token()));
  }
  return AwaitVerdict(std::move(answer), body, gid, taskText, onEngineSilent);
}

EngineAddResult CAria2TaskMgr::AwaitVerdict(Aria2Engine::Answer answer, const AddBody& body, const std::wstring& gid,
                                            const std::wstring& taskText,
                                            const std::function<void()>& onEngineSilent) {
  // Once an add went unanswered the engine may hold the download whatever a later answer says: a second add of a
  // gid the engine has is refused. Its own list decides then.
  bool unsure = false;
  bool silenceTold = false;
  for (;;) {
    // An answer naming a gid means taken. One naming none is a refusal, unless an earlier add went
    // unanswered; then tellStatus decides, answered and ok meaning taken.
    if (answer.answered) {
      const std::wstring taken = TakenGid(answer);
      if (!taken.empty()) {
        // The engine took it under another gid, so the task text moves there to be found on
        // completion.
        if (taken != gid) {
          ForgetGid(gid);
          RememberGid(taken, taskText);
        }
        platform::OutputDebugString(L"debugDownRet:" + taken);
        return EngineAddResult::kTaken;
      }
      if (!unsure) return EngineAddResult::kRefused;
      answer = TellStatus(gid);
      if (answer.answered) return answer.ok ? EngineAddResult::kTaken : EngineAddResult::kRefused;
    }
    // An unanswered call with no engine process left ends the wait; SendTask then forgets the gid.
    if (engine_.FindEngineProcess() == 0) return EngineAddResult::kEngineDown;
    unsure = true;
    if (!silenceTold && onEngineSilent) onEngineSilent();
    silenceTold = true;
    if (StopRequestedWithin(kSilentEngineRetry)) return EngineAddResult::kStopped;
    // A status call that goes unanswered becomes the next round's answer, so the engine process is
    // checked again before the next wait.
    const Aria2Engine::Answer status = TellStatus(gid);
    if (status.answered && status.ok) return EngineAddResult::kTaken;
    // Answering again, without the download: it is sent once more under the same gid, which can make no second one.
    answer = status.answered ? PostAdd(body(engine_.Token())) : status;
  }
}

std::wstring CAria2TaskMgr::TakenGid(const Aria2Engine::Answer& answer) {
  VqJsonEx::Document reply;
  VqJsonEx::Handle result;
  // Empty unless the call succeeded and the reply parses; the result's string is the gid the
  // engine took.
  if (!answer.ok || !ReadResult(reply, answer.reply, result)) return {};
  return result.GetString();
}

Aria2Engine::Answer CAria2TaskMgr::PostAdd(const std::wstring& body) {
  // The token is hidden before tracing; the reply is traced only when the call succeeded.
  platform::OutputDebugString(L"\r\ndebugDown:" + aria2rpc::RedactToken(body, engine_.Token()) + L"\r\n");
  Aria2Engine::Answer answer = engine_.Call(body);
  if (answer.ok) platform::OutputDebugString(L"\r\ndebugDownRes:" + answer.reply + L"\r\n");
  return answer;
}

Aria2Engine::Answer CAria2TaskMgr::TellStatus(const std::wstring& gid) {
  return engine_.Call(aria2rpc::TellStatusBody(engine_.Token(), gid));
}

bool CAria2TaskMgr::RegisterTask(const std::wstring& taskText) {
  VqJsonEx::Document task;
  if (!task.Parse(taskText)) return false;
  SoftTaskInfo record;
  record.softId = task.Find(L"softid").GetInt();
  record.downUrl = task.Find(L"downurl").GetString();
  record.logo = task.Find(L"filelogo").GetString();
  record.fileName = task.Find(L"filename").GetString();
  record.softName = task.Find(L"softname").GetString();
  record.state = static_cast<std::int32_t>(SoftTaskState::Queued);
  {
    std::lock_guard guard(taskLock_);
    // The duplicate check and the insert share one lock hold, so two threads cannot both register
    // one soft id.
    for (const SoftTaskInfo& registered : registeredTasks_) {
      if (registered.softId == record.softId) return false;
    }
    registeredTasks_.push_back(record);
  }
  if (record.downUrl.empty() || !IsPlainFileName(record.fileName)) return false;
  const Aria2TaskHooks hooks = Hooks();
  if (hooks.requestIcon && !record.logo.empty()) hooks.requestIcon(record.softId, record.logo);
  return true;
}

void CAria2TaskMgr::SetDownloadDir() {
  // Stored for OnDownloadComplete, which uses it for tasks naming no folder; the engine's reply is
  // not checked.
  const std::wstring folder = DefaultFolder();
  {
    std::lock_guard guard(engineFolderLock_);
    engineFolder_ = folder;
  }
  std::wstring reply;
  ChangeGlobalOption(folder, reply);
}

bool CAria2TaskMgr::ChangeGlobalOption(const std::wstring& folder, std::wstring& reply) {
  const std::string token = engine_.Token();
  const std::wstring body = aria2rpc::ChangeDirBody(token, folder);
  platform::OutputDebugString(L"debugDown:" + aria2rpc::RedactToken(body, token) + L"\r\n");
  VqJsonEx::Document answer;
  // Success needs only a reply that parses as JSON, whatever it says; on failure the reply is
  // cleared.
  if (engine_.Post(body, reply) && !reply.empty() && answer.Parse(reply)) return true;
  reply.clear();
  return false;
}

bool CAria2TaskMgr::RpcCall(const std::wstring& method, const std::wstring& parameter, std::wstring& reply) {
  const std::string token = engine_.Token();
  const std::wstring body = aria2rpc::QueryBody(token, method, parameter);
  platform::OutputDebugString(L"debugDown:" + aria2rpc::RedactToken(body, token) + L"\r\n");
  VqJsonEx::Document answer;
  if (engine_.Post(body, reply) && !reply.empty() && answer.Parse(reply)) return true;
  reply.clear();
  return false;
}

bool CAria2TaskMgr::PollActive(const std::wstring& hash) {
  std::wstring reply;
  if (!RpcCall(L"aria2.tellActive", L"", reply)) return false;
  VqJsonEx::Document answer;
  VqJsonEx::Handle active;
  if (!ReadResult(answer, reply, active)) return false;
  // Only a non-empty array of active downloads can hold the match.
  if (active.GetKind() != VqJsonEx::ValueKind::Array || active.Count() == 0) return false;

  // An empty normalized hash turns hash matching off; a download also matches when its gid equals
  // the text given.
  const std::wstring wanted = NormalizeInfoHash(hash);
  for (std::int32_t i = 0; i < active.Count(); ++i) {
    const VqJsonEx::Handle download = active.ElementAt(i);
    const std::wstring gid = download.Find(L"gid").GetString();
    const bool sameHash = !wanted.empty() && NormalizeInfoHash(download.Find(L"infoHash").GetString()) == wanted;
    if (!sameHash && (gid.empty() || gid != hash)) continue;
    const std::wstring name = download.Find(L"bittorrent").Find(L"info").Find(L"name").GetString();
    // The match becomes a new task with a fresh soft id, the torrent's name, the hash as link and
    // no folder, so its completion uses engineFolder_.
    const std::wstring taskText = MakeTaskText(NextSoftId(), name, hash, L"");
    if (!gid.empty() && RegisterTask(taskText)) {
      RememberGid(gid, taskText);
      platform::OutputDebugString(L"\r\n newGid:" + gid);
      platform::OutputDebugString(L"\r\n json:" + taskText);
    }
    // True on any match, even when the new task could not be registered and its gid is not
    // remembered.
    return true;
  }
  return false;
}

void CAria2TaskMgr::OnDownloadComplete() {
  // Only the first kGidLength (16) characters are the gid; an empty or unknown gid, or task text
  // that does not parse, ends here.
  const std::wstring gid = TakeGidText().substr(0, kGidLength);
  if (gid.empty()) return;
  const std::wstring taskText = TaskTextOf(gid);
  if (taskText.empty()) return;
  VqJsonEx::Document task;
  if (!task.Parse(taskText)) return;

  SoftTaskInfo record;
  record.softId = task.Find(L"softid").GetInt();
  record.downUrl = task.Find(L"downurl").GetString();
  record.logo = task.Find(L"filelogo").GetString();
  record.fileName = task.Find(L"filename").GetString();
  record.softName = task.Find(L"softname").GetString();
  record.param = task.Find(L"param").GetString();
  record.reg = task.Find(L"reg");
  // A missing nSource is stored as -1, which Report sends as 1.
  record.source = task.HasMember(L"nSource") ? task.Find(L"nSource").GetInt() : -1;
  Report(record, 1, 0, L"download_success");

  // When the real download cannot be found among the active ones, the gid stays remembered and
  // nothing more happens.
  if (record.fileName.starts_with(kMetadataPrefix)) {
    if (!PollActive(WithoutMetadataPrefix(record.fileName))) return;
    ForgetGid(gid);
  }
  std::wstring folder = task.Find(L"downloadpath").GetString();
  if (folder.empty()) {
    std::lock_guard guard(engineFolderLock_);
    folder = engineFolder_;
  }
  InstallOrShow(record, gid, folder);

  // The install verdict comes from the task's registry keys, not from what InstallOrShow did.
  if (IsAnyRegKeyPresent(record.reg)) {
    Report(record, 0, 1, L"install_success");
  } else {
    Report(record, 0, 2, L"install_fail");
  }
  ForgetGid(gid);
}

void CAria2TaskMgr::InstallOrShow(const SoftTaskInfo& record, const std::wstring& gid, const std::wstring& folder) {
  // A metadata download leaves no file of the user's: its real download completes on its own.
  if (record.fileName.starts_with(kMetadataPrefix)) return;
  const std::wstring path = FinishedFilePath(gid, folder);
  if (path.empty()) {
    platform::OutputDebugString(record.fileName + L"   file_not_exists \r\n");
    Report(record, 0, 2, L"task_pack_file_not_exists");
    return;
  }
  const std::wstring extension = ExtensionOf(FileNameOf(path));
  // The extension comes from the file the engine wrote: exe runs with the task's param, msi opens
  // through the shell, and anything else is shown when the folder exists.
  if (extension == L"exe") {
    RunInstaller(record, path, record.param);
  } else if (extension == L"msi") {
    platform::ShellExecute(L"open", path, L"", L"", platform::SW_SHOWNORMAL);
  } else if (platform::fs::IsDirectory(folder)) {
    ShowFileInExplorer(path);
  }
}

std::wstring CAria2TaskMgr::FinishedFilePath(const std::wstring& gid, const std::wstring& folder) {
  const std::string token = engine_.Token();
  std::wstring reply;
  // The reply must parse, report status complete and name a first file, whose path and the folder
  // are then compared as host paths.
  if (!engine_.Post(aria2rpc::TellStatusBody(token, gid), reply)) return {};
  VqJsonEx::Document answer;
  VqJsonEx::Handle status;
  if (!ReadResult(answer, reply, status)) return {};
  if (status.Find(L"status").GetString() != L"complete") return {};
  const std::wstring enginePath = status.Find(L"files").ElementAt(0).Find(L"path").GetString();
  const std::optional<std::string> folderHost = platform::fs::ToHostPath(folder);
  const std::string pathHost = platform::text::WideToUtf8(enginePath);
  if (!folderHost || !pathHost.starts_with('/') || !IsInsideFolder(pathHost, *folderHost)) return {};
  // For example, folder /dl and engine path /dl/sub/../a.exe give the program's form of /dl/a.exe.
  return platform::fs::FromHostPath(std::filesystem::path(pathHost).lexically_normal().string());
}

void CAria2TaskMgr::RunInstaller(const SoftTaskInfo& record, const std::wstring& packagePath,
                                 const std::wstring& parameters) {
  if (!platform::fs::PathFileExists(packagePath)) {
    platform::OutputDebugString(packagePath + L"   file_not_exists \r\n");
    Report(record, 0, 2, L"task_pack_file_not_exists");
    return;
  }
  // Whatever its name, a download runs only as a Windows program, under Wine: anything else fails with
  // ERROR_BAD_EXE_FORMAT (193) and never runs on the host.
  platform::ProcessOptions options;
  options.windowsProgramOnly = true;
  // The path is quoted so spaces in it survive, and the parameters follow after one space.
  platform::Process installer = platform::Process::Start(L"\"" + packagePath + L"\" " + parameters, options);
  if (!installer) {
    const std::wstring message = L"install error " + std::to_wstring(platform::GetLastError());
    platform::OutputDebugString(message + L"\r\n");
    Report(record, 0, 2, message);
    return;
  }
  // The wait is bounded by kInstallerWaitMs (180000 ms, three minutes), and its result is not
  // checked.
  installer.Wait(kInstallerWaitMs);
}

bool CAria2TaskMgr::IsAnyRegKeyPresent(const VqJsonEx::Handle& registryPaths) const {
  // False for anything but an array or with no registry hook; elements that are not strings are
  // skipped.
  if (registryPaths.GetKind() != VqJsonEx::ValueKind::Array) return false;
  const Aria2TaskHooks hooks = Hooks();
  if (!hooks.isRegKeyPresent) return false;
  for (std::int32_t i = 0; i < registryPaths.Count(); ++i) {
    const VqJsonEx::Handle path = registryPaths.ElementAt(i);
    if (path.GetKind() == VqJsonEx::ValueKind::String && hooks.isRegKeyPresent(path.GetString())) return true;
  }
  return false;
}

void CAria2TaskMgr::Report(const SoftTaskInfo& record, int downStatus, int installStatus,
                           const std::wstring& message) const {
  const Aria2TaskHooks hooks = Hooks();
  if (!hooks.report) return;
  const int source = record.source < 0 ? 1 : record.source;
  hooks.report(service::MakeSoftReportJson(record.softName, record.softId, source, downStatus, installStatus, message));
}

bool CAria2TaskMgr::RememberGid(const std::wstring& gid, const std::wstring& taskText) {
  std::lock_guard guard(gidLock_);
  // An existing entry is kept, not overwritten, and false is returned then.
  return gidMap_.emplace(gid, taskText).second;
}

void CAria2TaskMgr::ForgetGid(const std::wstring& gid) {
  std::lock_guard guard(gidLock_);
  gidMap_.erase(gid);
}

std::wstring CAria2TaskMgr::TaskTextOf(const std::wstring& gid) const {
  std::lock_guard guard(gidLock_);
  const auto found = gidMap_.find(gid);
  // Empty text for an unknown gid, which OnDownloadComplete takes as nothing to do.
  return found == gidMap_.end() ? std::wstring() : found->second;
}

std::vector<SoftTaskInfo> CAria2TaskMgr::RegisteredTasks() const {
  std::lock_guard guard(taskLock_);
  return registeredTasks_;
}

std::map<std::wstring, std::wstring> CAria2TaskMgr::GidMap() const {
  std::lock_guard guard(gidLock_);
  return gidMap_;
}
