#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process_list.h"
#include "platform/process/windows_image.h"
#include "platform/process/wine_hive_sync.h"
#include "platform/process/wine.h"
#include "platform/text/text.h"
#include "platform/thread/thread_handle.h"

extern char** environ;

namespace platform {

// What is started: a program, its argv, and where and with what it runs.
struct SpawnPlan {
  std::string program;
  std::vector<std::string> argv;
  std::string workingFolder;
  ChildStdio stdio = ChildStdio::kNull;
  ChildGroup group = ChildGroup::kShared;
  std::vector<std::string> environment;  // empty: ours
  bool windows = false;                  // a Windows program under Wine
  std::string treeMark;                  // the environment entry that marks what the child starts
};

namespace {

constexpr std::uint32_t kUnknownExitCode = 0xFFFFFFFFu;

// posix_spawn's two setting records, initialised and destroyed with their owner.
template <typename Record, int (*Init)(Record*), int (*Destroy)(Record*)>
class SpawnRecord {
 public:
  SpawnRecord() { Init(&record_); }
  ~SpawnRecord() { Destroy(&record_); }
  SpawnRecord(const SpawnRecord&) = delete;
  SpawnRecord& operator=(const SpawnRecord&) = delete;
  Record* get() { return &record_; }

 private:
  Record record_;
};
using FileActions = SpawnRecord<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnRecord<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

int PrepareFileActions(const SpawnPlan& plan, FileActions& actions) {
  int error = 0;
  if (plan.stdio != ChildStdio::kInherit) {
    error = error ? error : posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    error = error ? error : posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  }
  if (plan.stdio == ChildStdio::kNull) {
    error = error ? error : posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  if (!plan.workingFolder.empty()) {
    error = error ? error : posix_spawn_file_actions_addchdir_np(actions.get(), plan.workingFolder.c_str());
  }
  // Descriptors opened elsewhere without close-on-exec must not leak into the child either.
  return error ? error : posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
}

int PrepareAttributes(const SpawnPlan& plan, SpawnAttributes& attributes) {
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (plan.group == ChildGroup::kOwn) flags |= POSIX_SPAWN_SETPGROUP;
  sigset_t emptyMask;
  sigemptyset(&emptyMask);
  // Signals we ignore (a broken pipe, for one) would stay ignored in the child; give them their defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP,
                        SIGTTIN, SIGTTOU, SIGXFSZ}) {
    sigaddset(&defaults, sig);
  }
  int error = posix_spawnattr_setflags(attributes.get(), flags);
  error = error ? error : posix_spawnattr_setpgroup(attributes.get(), 0);
  error = error ? error : posix_spawnattr_setsigmask(attributes.get(), &emptyMask);
  return error ? error : posix_spawnattr_setsigdefault(attributes.get(), &defaults);
}

// posix_spawn with the child's exec error reported back; 0 or an errno value.
int Spawn(const SpawnPlan& plan, pid_t& pid) {
  FileActions actions;
  SpawnAttributes attributes;
  if (const int error = PrepareFileActions(plan, actions)) return error;
  if (const int error = PrepareAttributes(plan, attributes)) return error;
  std::vector<char*> argv;
  for (const std::string& argument : plan.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : plan.environment) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  char** childEnvironment = plan.environment.empty() ? environ : environment.data();
  int error = 0;
  // A script written a moment ago can still be open for writing in a child another thread is forking: the
  // kernel then refuses to run it for that moment.
  for (int attempt = 0; attempt < 5; ++attempt) {
    error = posix_spawn(&pid, plan.program.c_str(), actions.get(), attributes.get(), argv.data(), childEnvironment);
    if (error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
  }
  return error;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A pidfd is always close-on-exec.
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  (void)pid;
  return -1;
}

bool IsHostDirectory(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program path is made absolute first: the child changes to its working folder before it starts the
// program, and a relative name must still mean the caller's folder, as on Windows.
std::string AbsoluteHostPath(const std::string& hostPath) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
  return error ? hostPath : absolute.string();
}

bool ToUtf8Argument(std::wstring_view argument, std::string& out) {
  if (argument.find(L'\0') != std::wstring_view::npos) return false;
  out = text::WideToUtf8(argument);
  return true;
}

std::uint32_t ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return kUnknownExitCode;
}

// A child nobody waits for any more is reaped by a thread of its own, which ends with it.
void ReapInBackground(pid_t pid, bool windowsProgram) {
  ThreadHandle::Create([pid, windowsProgram] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (windowsProgram) NoteWindowsProgramEnded();
  });
}

bool IsReadableFile(const std::string& hostPath) { return access(hostPath.c_str(), R_OK) == 0; }

// "MsiExec.exe" named without a folder: Windows finds it in system32, here it is Wine's.
bool NamesWindowsInstaller(std::wstring_view program) {
  return text::EqualsNoCase(program, L"msiexec.exe") || text::EqualsNoCase(program, L"msiexec");
}

// The plan runs wine64 in the Windows root's prefix with the Windows program (a host path, or a name Wine looks
// up in the prefix's system32) and its arguments; false (last error set) when it cannot.
bool PlanUnderWine(std::string windowsProgram, SpawnPlan& plan) {
  if (!IsWineInstalled()) return FailWith(ERROR_BAD_EXE_FORMAT);
  plan.program = GetWineProgram();
  plan.argv.insert(plan.argv.begin(), {plan.program, std::move(windowsProgram)});
  plan.environment = WineEnvironment(WinePrefix());
  plan.windows = true;
  return true;
}

int PollTimeout(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

bool Passed(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

// How long to sleep between two polls: `longest`, or less when the deadline comes first.
std::chrono::milliseconds PauseBefore(const std::optional<std::chrono::steady_clock::time_point>& deadline,
                                      std::chrono::milliseconds longest) {
  if (!deadline) return longest;
  return std::min(longest, std::chrono::milliseconds(PollTimeout(deadline)));
}

constexpr char kTreeMarkName[] = "VOVOZAD_PROCESS_TREE=";

// A mark no other start of this or another process gives: our pid, a count and a random part.
std::string NewTreeMark() {
  static std::atomic<std::uint64_t> count{0};
  std::random_device random;
  return kTreeMarkName + std::to_string(getpid()) + "-" + std::to_string(++count) + "-" + std::to_string(random());
}

// The environment the child gets, with the group's mark in place of any mark it inherited from us.
void MarkEnvironment(SpawnPlan& plan) {
  if (plan.environment.empty()) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) plan.environment.emplace_back(*entry);
  }
  std::erase_if(plan.environment, [](const std::string& entry) { return entry.starts_with(kTreeMarkName); });
  plan.treeMark = NewTreeMark();
  plan.environment.push_back(plan.treeMark);
}

// Completes the plan with the caller's settings and starts it; false with the last error set when it cannot.
bool SpawnWithArguments(SpawnPlan& plan, const std::vector<std::wstring>& arguments, const ProcessOptions& options,
                        pid_t& pid) {
  plan.stdio = options.stdio;
  plan.group = options.group;
  if (!plan.windows) plan.environment = options.environment;
  if (plan.group == ChildGroup::kOwn) MarkEnvironment(plan);
  for (const std::wstring& argument : arguments) {
    if (!ToUtf8Argument(argument, plan.argv.emplace_back())) return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!options.workingFolder.empty()) {
    const std::optional<std::string> folder = fs::ToHostPath(options.workingFolder);
    if (!folder || !IsHostDirectory(*folder)) return FailWith(ERROR_DIRECTORY);
    plan.workingFolder = *folder;
  }
  if (const int error = Spawn(plan, pid)) return FailWith(Win32ErrorFromErrno(error));
  return true;
}

Process Fail(std::uint32_t error) {
  SetLastError(error);
  return Process();
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      ownGroup_(other.ownGroup_),
      ended_(other.ended_),
      windows_(other.windows_),
      exitCode_(other.exitCode_),
      treeMark_(std::move(other.treeMark_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    ownGroup_ = other.ownGroup_;
    ended_ = other.ended_;
    windows_ = other.windows_;
    exitCode_ = other.exitCode_;
    treeMark_ = std::move(other.treeMark_);
  }
  return *this;
}

Process Process::Start(std::wstring_view commandLine, const ProcessOptions& options) {
  const std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
  if (arguments.empty() || arguments[0].empty()) return Fail(ERROR_FILE_NOT_FOUND);
  const std::vector<std::wstring> rest(arguments.begin() + 1, arguments.end());
  if (NamesWindowsInstaller(arguments[0])) {
    SpawnPlan plan;
    if (!PlanUnderWine("msiexec", plan)) return Process();
    return Launched(std::move(plan), rest, options);
  }
  const std::optional<std::string> program = fs::ToHostPath(arguments[0]);
  if (!program) return Process();  // the mapping set the last error
  return StartHost(*program, rest, options);
}

Process Process::StartHost(const std::string& hostProgram, const std::vector<std::wstring>& arguments,
                           const ProcessOptions& options) {
  if (hostProgram.empty() || hostProgram.find('\0') != std::string::npos) return Fail(ERROR_FILE_NOT_FOUND);
  const std::string program = AbsoluteHostPath(hostProgram);
  SpawnPlan plan;
  plan.program = program;
  plan.argv.push_back(program);
  switch (ClassifyImage(program)) {
    case ImageKind::kDamaged:
      return Fail(ERROR_BAD_EXE_FORMAT);
    case ImageKind::kWindows:
      // Windows knows no execute bit: a readable program runs.
      if (!IsReadableFile(program)) return Fail(ERROR_ACCESS_DENIED);
      plan.argv.clear();
      if (!PlanUnderWine(program, plan)) return Process();
      break;
    case ImageKind::kOther:
      // The only place a file runs as a host program: never one that had to be a Windows program.
      if (options.windowsProgramOnly) return Fail(ERROR_BAD_EXE_FORMAT);
      break;
  }
  return Launched(std::move(plan), arguments, options);
}

Process Process::Launched(SpawnPlan plan, const std::vector<std::wstring>& arguments, const ProcessOptions& options) {
  const bool windows = plan.windows;
  // Counted as running before it can start its wine server, so that no registry call waits for that server.
  if (windows) {
    InstallWineHiveSync();
    NoteWindowsProgramStarted();
  }
  pid_t pid = -1;
  if (!SpawnWithArguments(plan, arguments, options, pid)) {
    const std::uint32_t error = GetLastError();
    if (windows) NoteWindowsProgramEnded();
    return Fail(error);
  }
  SetLastError(ERROR_SUCCESS);
  return Process(pid, OpenPidFd(pid), options.group == ChildGroup::kOwn, windows, std::move(plan.treeMark));
}

bool Process::TryReap() {
  if (ended_) return true;
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return false;
  ended_ = true;
  if (windows_) NoteWindowsProgramEnded();
  // ECHILD: reaped elsewhere (SIGCHLD ignored by someone); the process has ended but its status is lost.
  exitCode_ = reaped == pid_ ? ExitCodeFromStatus(status) : kUnknownExitCode;
  return true;
}

WaitResult Process::Wait(std::uint32_t ms) {
  if (!IsValid()) return WaitResult::kFailed;
  const auto deadline = WaitDeadline(ms);
  for (;;) {
    if (TryReap()) return WaitResult::kSignaled;
    if (Passed(deadline)) return WaitResult::kTimeout;
    if (pidfd_ >= 0) {
      pollfd fd{pidfd_, POLLIN, 0};
      poll(&fd, 1, PollTimeout(deadline));
    } else {
      std::this_thread::sleep_for(PauseBefore(deadline, std::chrono::milliseconds(10)));
    }
  }
}

WaitResult Process::WaitWithGroup(std::uint32_t ms) {
  const auto deadline = WaitDeadline(ms);
  const WaitResult own = Wait(ms);
  if (own != WaitResult::kSignaled || !ownGroup_) return own;
  auto pause = std::chrono::milliseconds(10);
  while (TreeHasLiveProcess()) {
    if (Passed(deadline)) return WaitResult::kTimeout;
    std::this_thread::sleep_for(PauseBefore(deadline, pause));
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
  return WaitResult::kSignaled;
}

// A live process of the group, or one carrying the group's mark outside it, that is no process of Wine's own (the
// desktop, for one, stays in the group of the program that brought it up, as long as any program of the prefix
// runs).
bool Process::TreeHasLiveProcess() const {
  const auto belongs = [](const ProcessEntry& process) {
    return !IsWineOwnProcess(process.exePath, ProcessArguments(process.pid));
  };
  if (GroupHasLiveMember(pid_)) {
    for (const ProcessEntry& process : ListProcesses()) {
      if (process.groupId == pid_ && belongs(process)) return true;
    }
  }
  if (treeMark_.empty()) return false;
  const std::vector<ProcessEntry> marked = ProcessesWithEnvironmentEntry(treeMark_);
  return std::any_of(marked.begin(), marked.end(), belongs);
}

std::uint32_t Process::ExitCode() {
  if (!IsValid()) return kUnknownExitCode;
  return TryReap() ? exitCode_ : STILL_ACTIVE;
}

void Process::Close() {
  if (pid_ > 0 && !TryReap()) ReapInBackground(pid_, windows_);
  if (pidfd_ >= 0) close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
  ended_ = false;
  windows_ = false;
  exitCode_ = STILL_ACTIVE;
  treeMark_.clear();
}

bool MakeFileExecutable(std::wstring_view windowsPath) {
  const std::optional<std::string> host = fs::ToHostPath(windowsPath);
  if (!host) return false;
  struct stat st {};
  if (lstat(host->c_str(), &st) != 0) return FailWithErrno(errno);
  if (!S_ISREG(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if ((st.st_mode & S_IXUSR) != 0) return true;
  if (chmod(host->c_str(), (st.st_mode & 07777) | S_IXUSR) != 0) return FailWithErrno(errno);
  return true;
}

}  // namespace platform
