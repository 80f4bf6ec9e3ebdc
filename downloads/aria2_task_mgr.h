#pragma once
// The engine download manager: links, magnets and torrent files the download dialog submits become tasks that the
// download engine (aria2_engine.h) fetches. Each task is registered for this run and sent to the engine, which
// answers with its id for the download (the gid); the gid map remembers what each gid was asked for. When the
// engine has finished a download it starts a second instance of the program with the gid, that instance hands the
// text over through "GidSharedMemory", and OnDownloadComplete installs or shows the file the engine really wrote,
// as its own status reports it (a name guessed from the link may differ: renamed on collision, cut query, ...).
// A magnet first fetches its torrent's metadata; that completion is followed to the real download among the
// engine's active ones, matched by info hash.
//
// The gid of each download is chosen here and sent with it, and the task is remembered under it before it is sent:
// an engine that answers too late (a stopped or busy engine takes a request it never answered) is asked whether it
// has the download, and the completion of a download it took after the wait was given up is still followed. So
// what AddTask and SubmitDownload report is what the engine really took.
//
// Locks: the task lock guards the registered tasks, the gid lock the gid map; neither is held during a call to the
// engine, and the two are never held together. Each call to the engine is short and bounded; handing a task over
// waits for an engine that runs but does not answer (see SubmitDownload), so it never runs on the user-interface
// thread: the download dialog hands its links over on a thread of its own. An engine that is missing, ends, or
// talks nonsense fails the task cleanly.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/aria2_engine.h"
#include "downloads/soft_task_info.h"

// What the manager asks of the rest of the program. Each may be left empty: no folder refuses tasks without one,
// no registry check finds nothing, no report sends nothing.
struct Aria2TaskHooks {
  std::function<std::wstring()> defaultDownloadDir;                         // GetDefaultDownloadDir
  std::function<bool(const std::wstring& registryPath)> isRegKeyPresent;    // the install step's registry check
  std::function<void(std::int32_t softId, const std::wstring& logo)> requestIcon;  // when the icon cache has none
  std::function<void(const std::string& detail)> report;                   // a usage event of type 7, id 0
};

// What came of handing a task to the engine.
enum class EngineAddResult {
  kTaken,       // the engine has the download
  kRefused,     // not sent (no link, no plain name, a task already registered) or the engine said no
  kEngineDown,  // no engine runs and none could be started, or it ended before it told
  kStopped,     // the calling thread was asked to stop while a silent engine had not told: it may still take it
};

class CAria2TaskMgr {
 public:
  static constexpr std::size_t kGidLength = 16;
  static constexpr std::uint32_t kInstallerWaitMs = 180000;

  // The process-wide manager: the engine of the settings, joined to the program's folder, registry check, icon
  // cache and usage events (a library of its own, so the manager itself needs none of them).
  static CAria2TaskMgr& GetInstance();

  CAria2TaskMgr(Aria2EngineConfig engine, Aria2TaskHooks hooks);
  CAria2TaskMgr(const CAria2TaskMgr&) = delete;
  CAria2TaskMgr& operator=(const CAria2TaskMgr&) = delete;

  void SetHooks(Aria2TaskHooks hooks);

  // Classifies the link (a thunder link is unwrapped first) and submits it; the folder empty means the default.
  void StartDownload(const std::wstring& link, const std::wstring& folder);
  // The same, telling what the engine did with it. An engine that runs but does not answer is waited for until it
  // answers, it ends, or the calling thread is asked to stop (platform::IsStopRequested); `onEngineSilent` is called
  // once when that wait begins.
  EngineAddResult SubmitDownload(const std::wstring& link, const std::wstring& folder,
                                 const std::function<void()>& onEngineSilent = {});
  // Registers the task and sends it to the engine; true when the engine took it and its gid is remembered. Waits
  // for a silent engine as SubmitDownload does.
  bool AddTask(const std::wstring& taskText);
  bool RegisterTask(const std::wstring& taskText);
  void SetDownloadDir();
  // Sends aria2.changeGlobalOption with the document's "params" object; the reply text on success.
  bool ChangeGlobalOption(const std::wstring& folder, std::wstring& reply);
  bool RpcCall(const std::wstring& method, const std::wstring& parameter, std::wstring& reply);
  // Follows a finished magnet's metadata download to the download of its files.
  bool PollActive(const std::wstring& hash);
  // Takes the finished download's gid from "GidSharedMemory" and completes its task.
  void OnDownloadComplete();
  void RunInstaller(const SoftTaskInfo& record, const std::wstring& packagePath, const std::wstring& parameters);
  bool IsAnyRegKeyPresent(const VqJsonEx::Handle& registryPaths) const;

  int FindEngineProcess() { return engine_.FindEngineProcess(); }
  bool LaunchEngine() { return engine_.LaunchEngine(); }
  Aria2Engine& Engine() { return engine_; }

  // What is known about the tasks, for the program's windows and its tests.
  std::vector<SoftTaskInfo> RegisteredTasks() const;
  std::map<std::wstring, std::wstring> GidMap() const;

 private:
  // The body of the add request under the engine's current secret.
  using AddBody = std::function<std::wstring(const std::string& token)>;
  EngineAddResult SendTask(const std::wstring& taskText, const std::function<void()>& onEngineSilent);
  EngineAddResult SendUnderGid(const AddBody& body, const std::wstring& gid, const std::wstring& taskText,
                               const std::function<void()>& onEngineSilent);
  // After the first add: the engine's own word on the gid, however long a running engine stays silent.
  EngineAddResult AwaitVerdict(Aria2Engine::Answer answer, const AddBody& body, const std::wstring& gid,
                               const std::wstring& taskText, const std::function<void()>& onEngineSilent);
  // The gid an add answer names; empty when the engine took nothing.
  static std::wstring TakenGid(const Aria2Engine::Answer& answer);
  Aria2Engine::Answer PostAdd(const std::wstring& body);
  Aria2Engine::Answer TellStatus(const std::wstring& gid);
  bool RememberGid(const std::wstring& gid, const std::wstring& taskText);
  void ForgetGid(const std::wstring& gid);
  std::wstring TaskTextOf(const std::wstring& gid) const;
  std::wstring DefaultFolder() const;
  Aria2TaskHooks Hooks() const;
  // The host-checked Windows-form path of the file the engine wrote for the gid, inside the folder; empty when the
  // engine cannot tell or names a place outside it.
  std::wstring FinishedFilePath(const std::wstring& gid, const std::wstring& folder);
  void InstallOrShow(const SoftTaskInfo& record, const std::wstring& gid, const std::wstring& folder);
  void Report(const SoftTaskInfo& record, int downStatus, int installStatus, const std::wstring& message) const;

  Aria2Engine engine_;
  mutable std::mutex hooksLock_;
  Aria2TaskHooks hooks_;
  mutable std::mutex engineFolderLock_;
  std::wstring engineFolder_;
  mutable std::mutex taskLock_;
  std::vector<SoftTaskInfo> registeredTasks_;
  mutable std::mutex gidLock_;
  std::map<std::wstring, std::wstring> gidMap_;
};
