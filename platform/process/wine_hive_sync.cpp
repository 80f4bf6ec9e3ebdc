#include "platform/process/wine_hive_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/process/wine.h"
#include "platform/registry/wine_server_hooks.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace platform {
namespace {

namespace reg = platform::registry;

constexpr std::chrono::milliseconds kDefaultBound{10000};
constexpr std::chrono::milliseconds kPollPause{25};
constexpr std::chrono::milliseconds kServerFoldersKept{1000};
// A server whose programs have all ended saves and ends within moments (tens of milliseconds measured here).
constexpr std::chrono::milliseconds kEndingServerBound{1000};
// How long a copy of a server's registry serves reads when nothing reports a change.
constexpr std::chrono::milliseconds kLiveCopyAge{1000};

// What was last seen of one prefix.
struct PrefixState {
  std::uint64_t ended = 0;  // WindowsProgramsEnded() when last looked at
  int busyServer = 0;       // a server that outlived our programs: not waited for again until one of ours ends
  // Where its server would be. Wine names the folder in the prefix when it first runs there, so the list is
  // looked up again now and then rather than once.
  std::vector<std::string> serverFolders;
  std::chrono::steady_clock::time_point serverFoldersFound;
  // The last copy of the server's registry.
  int copiedFrom = 0;  // the server's pid; 0: no copy
  bool copyOutdated = false;
  std::chrono::steady_clock::time_point copiedAt;
  reg::LiveHives copy;
};

struct SyncSettings {
  std::mutex mutex;
  std::chrono::milliseconds bound = kDefaultBound;
  bool agentEnabled = true;
  std::map<std::string, PrefixState> prefixes;
  std::uint64_t copies = 0;  // numbers the copies
  std::uint64_t files = 0;   // numbers the agent's files
};

SyncSettings& Settings() {
  static SyncSettings settings;
  return settings;
}

std::vector<std::string> TempFolders() {
  std::vector<std::string> folders;
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp == '/') folders.emplace_back(tmp);
  folders.emplace_back("/tmp");
  return folders;
}

// The first line of the prefix's "wineserver" file: the name of the folder Debian's Wine keeps its servers in.
std::string DebianServerFolderName(const std::string& prefixHost) {
  std::ifstream file(prefixHost + "/wineserver");
  std::string name;
  std::getline(file, name);
  // Only a plain name: the file is in a folder anyone running Windows programs may write to.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return name;
}

std::vector<std::string> ServerFolderCandidates(const std::string& prefixHost) {
  struct stat st {};
  if (stat(prefixHost.c_str(), &st) != 0) return {};
  char serverName[64];
  std::snprintf(serverName, sizeof serverName, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const std::string debianName = DebianServerFolderName(prefixHost);
  std::vector<std::string> candidates;
  for (const std::string& tmp : TempFolders()) {
    if (!debianName.empty()) candidates.push_back(tmp + "/" + debianName + "/" + serverName);
    candidates.push_back(tmp + "/.wine-" + std::to_string(getuid()) + "/" + serverName);
  }
  return candidates;
}

// The process that holds a lock on the file; 0 when none does.
int LockHolder(const std::string& lockFile) {
  const int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const int result = fcntl(fd, F_GETLK, &query);
  close(fd);
  return result == 0 && query.l_type != F_UNLCK ? static_cast<int>(query.l_pid) : 0;
}

int LockHolderIn(const std::vector<std::string>& serverFolders) {
  for (const std::string& folder : serverFolders) {
    if (const int holder = LockHolder(folder + "/lock")) return holder;
  }
  return 0;
}

bool WaitForServerEnd(const std::vector<std::string>& serverFolders, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (LockHolderIn(serverFolders) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

// "wineserver -w" in the prefix, for servers we cannot find by their lock.
void WaitWithWineServerProgram(const std::string& prefixHost, std::chrono::milliseconds bound) {
  if (!IsWineInstalled()) return;
  ProcessOptions options;
  options.environment = WineEnvironment(prefixHost);
  Process waiter = Process::StartHost(GetWineServerProgram(), {L"-w"}, options);
  if (waiter) waiter.Wait(static_cast<std::uint32_t>(bound.count()));
}

std::string AgentProgram() { return VZ_LIVE_REGISTRY_AGENT; }

bool AgentUsable(const SyncSettings& settings) {
  return settings.agentEnabled && !AgentProgram().empty() && access(AgentProgram().c_str(), R_OK) == 0 &&
         IsWineInstalled();
}

// Runs the agent in the prefix to its end; its exit code (a Win32 code), or ERROR_CANTWRITE when it could not run.
std::uint32_t RunAgent(const std::string& prefixHost, const std::vector<std::wstring>& arguments,
                       std::chrono::milliseconds bound) {
  ProcessOptions options;
  options.environment = WineEnvironment(prefixHost);
  std::vector<std::wstring> line{text::Utf8ToWide(AgentProgram())};
  line.insert(line.end(), arguments.begin(), arguments.end());
  // Started around the count of our Windows programs: its end changes nothing of the registry's.
  Process agent = Process::StartHost(GetWineProgram(), line, options);
  if (!agent) return registry::ERROR_CANTWRITE;
  if (agent.Wait(static_cast<std::uint32_t>(bound.count())) != WaitResult::kSignaled) {
    OutputDebugString("registry: the live registry agent did not end in time");
    return registry::ERROR_CANTWRITE;
  }
  return agent.ExitCode();
}

// A file of ours for the agent, in the private temporary folder: its host path and its Windows form.
struct AgentFile {
  std::string host;
  std::wstring windows;
};

bool MakeAgentFile(SyncSettings& settings, const char* name, AgentFile& file) {
  const std::wstring folder = fs::GetTempPath();
  if (folder.empty()) return false;
  file.windows = folder + L"live-registry-" + std::to_wstring(getpid()) + L"-" + std::to_wstring(++settings.files) +
                 L"-" + text::Utf8ToWide(name);
  const std::optional<std::string> host = fs::ToHostPath(file.windows);
  if (!host) return false;
  file.host = *host;
  unlink(file.host.c_str());
  return true;
}

std::shared_ptr<const std::string> TakeFile(const std::string& hostPath) {
  std::string bytes;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return nullptr;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  unlink(hostPath.c_str());
  return std::make_shared<const std::string>(std::move(bytes));
}

// A new copy of the server's registry into the state; false when the agent could not make one.
bool CopyLiveRegistry(SyncSettings& settings, const std::string& prefixHost, int server, PrefixState& state) {
  AgentFile machine;
  AgentFile user;
  if (!MakeAgentFile(settings, "system.reg", machine) || !MakeAgentFile(settings, "user.reg", user)) return false;
  const std::uint32_t code = RunAgent(prefixHost, {L"save", machine.windows, user.windows}, settings.bound);
  auto machineText = TakeFile(machine.host);
  auto userText = TakeFile(user.host);
  if (code != 0 || !machineText || !userText) {
    OutputDebugString("registry: the live registry agent could not save the registry (code " + std::to_string(code) +
                      ")");
    return false;
  }
  state.copy.generation = ++settings.copies;
  state.copy.machine = std::move(machineText);
  state.copy.user = std::move(userText);
  state.copiedFrom = server;
  state.copyOutdated = false;
  state.copiedAt = std::chrono::steady_clock::now();
  return true;
}

PrefixState& StateOf(SyncSettings& settings, const std::string& prefixHost, bool& oursEnded) {
  PrefixState& state = settings.prefixes[prefixHost];
  const std::uint64_t ended = WindowsProgramsEnded();
  oursEnded = ended != state.ended;
  state.ended = ended;
  const auto now = std::chrono::steady_clock::now();
  if (oursEnded || state.serverFolders.empty() || now - state.serverFoldersFound > kServerFoldersKept) {
    state.serverFolders = ServerFolderCandidates(prefixHost);
    state.serverFoldersFound = now;
  }
  if (oursEnded) state.busyServer = 0;
  return state;
}

// The running server (`server`, found by its lock), once a server on its way out (none of our programs left) has
// been given a moment to save and end; 0 when none runs then.
int ServerThatStays(PrefixState& state, int server, std::chrono::milliseconds bound) {
  if (server == 0) return 0;
  if (WindowsProgramsRunning() > 0 || server == state.busyServer) return server;
  if (WaitForServerEnd(state.serverFolders, bound)) return 0;
  state.busyServer = server;
  return LockHolderIn(state.serverFolders);
}

reg::LiveRegistry ReadLive(const std::string& prefixHost, bool changed, reg::LiveHives& live) {
  SyncSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  bool oursEnded = false;
  PrefixState& state = StateOf(settings, prefixHost, oursEnded);
  const bool agent = AgentUsable(settings);
  const int found = LockHolderIn(state.serverFolders);
  if (found == 0 && oursEnded) WaitWithWineServerProgram(prefixHost, settings.bound);
  const int server = ServerThatStays(state, found, agent ? kEndingServerBound : settings.bound);
  if (server == 0) {
    state.copiedFrom = 0;
    return reg::LiveRegistry::kNoServer;
  }
  // Without the agent, the files as last saved are all there is.
  if (!agent) return reg::LiveRegistry::kUnreachable;
  const bool fresh = state.copiedFrom == server && !state.copyOutdated && !changed && !oursEnded &&
                     std::chrono::steady_clock::now() - state.copiedAt < kLiveCopyAge;
  if (!fresh && !CopyLiveRegistry(settings, prefixHost, server, state)) {
    state.copiedFrom = 0;
    return reg::LiveRegistry::kUnreachable;
  }
  live = state.copy;
  return reg::LiveRegistry::kCopied;
}

bool ServerHolds(const std::string& prefixHost) {
  SyncSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  bool oursEnded = false;
  PrefixState& state = StateOf(settings, prefixHost, oursEnded);
  if (!AgentUsable(settings)) {
    // Nothing can change a server's registry: the change waits for the server's end, or is refused.
    return LockHolderIn(state.serverFolders) != 0 && !WaitForServerEnd(state.serverFolders, settings.bound);
  }
  return ServerThatStays(state, LockHolderIn(state.serverFolders), kEndingServerBound) != 0;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string Utf16Hex(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return Hex(bytes);
}

const char* KindName(reg::HiveChange::Kind kind) {
  switch (kind) {
    case reg::HiveChange::Kind::CreateKey: return "CreateKey";
    case reg::HiveChange::Kind::SetValue: return "SetValue";
    case reg::HiveChange::Kind::DeleteValue: return "DeleteValue";
    case reg::HiveChange::Kind::DeleteKey: return "DeleteKey";
    case reg::HiveChange::Kind::DeleteTree: return "DeleteTree";
    case reg::HiveChange::Kind::ClearKey: return "ClearKey";
  }
  return "";
}

// The six lines the agent reads (see live_registry_agent.c).
std::string ChangeText(const reg::HiveChange& change) {
  std::u16string path;
  for (const std::u16string& part : change.path) {
    if (!path.empty()) path += u'\\';
    path += part;
  }
  return std::string(KindName(change.kind)) + "\n" + (change.machine ? "machine" : "user") + "\n" + Utf16Hex(path) +
         "\n" + Utf16Hex(change.valueName) + "\n" + std::to_string(change.type) + "\n" + Hex(change.data) + "\n";
}

reg::LSTATUS ChangeLive(const std::string& prefixHost, const reg::HiveChange& change) {
  SyncSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  if (!AgentUsable(settings)) return reg::ERROR_CANTWRITE;
  PrefixState& state = settings.prefixes[prefixHost];
  // The copy no longer shows what the server holds.
  state.copyOutdated = true;
  AgentFile file;
  if (!MakeAgentFile(settings, "change.txt", file) || !fs::ReplaceHostFileAtomically(file.host, ChangeText(change))) {
    return reg::ERROR_CANTWRITE;
  }
  const std::uint32_t code = RunAgent(prefixHost, {L"change", file.windows}, settings.bound);
  unlink(file.host.c_str());
  return code;
}

std::uint64_t OutsideChanges() { return WindowsProgramsEnded(); }

}  // namespace

int RunningWineServer(const std::string& prefixHost) { return LockHolderIn(ServerFolderCandidates(prefixHost)); }

std::vector<std::string> WineServerFolders(const std::string& prefixHost) {
  std::vector<std::string> existing;
  for (const std::string& folder : ServerFolderCandidates(prefixHost)) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) existing.push_back(folder);
  }
  return existing;
}

void SyncWineHivesForReading(const std::string& windowsRootHost) {
  SyncSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  bool oursEnded = false;
  PrefixState& state = StateOf(settings, windowsRootHost, oursEnded);
  if (LockHolderIn(state.serverFolders) == 0) {
    if (oursEnded) WaitWithWineServerProgram(windowsRootHost, settings.bound);
  } else if (WindowsProgramsRunning() == 0) {
    WaitForServerEnd(state.serverFolders, settings.bound);
  }
}

void InstallWineHiveSync() {
  reg::WineServerHooks hooks;
  hooks.readLive = &ReadLive;
  hooks.serverHolds = &ServerHolds;
  hooks.changeLive = &ChangeLive;
  hooks.outsideChanges = &OutsideChanges;
  reg::SetWineServerHooks(hooks);
}

void SetWineServerWaitForTesting(std::chrono::milliseconds bound) {
  std::lock_guard lock(Settings().mutex);
  Settings().bound = bound.count() > 0 ? bound : kDefaultBound;
}

void SetLiveRegistryAgentForTesting(bool enabled) {
  std::lock_guard lock(Settings().mutex);
  Settings().agentEnabled = enabled;
}

}  // namespace platform
