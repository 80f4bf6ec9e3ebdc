#include "platform/process/wine_hive_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/process/wine.h"
#include "platform/registry/registry.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kDefaultBound{10000};
constexpr std::chrono::milliseconds kPollPause{25};
constexpr std::chrono::milliseconds kServerFoldersKept{1000};

// What was last seen of one prefix.
struct PrefixState {
  std::uint64_t ended = 0;  // WindowsProgramsEnded() when last looked at
  int busyServer = 0;       // a server waited for in vain, not to be waited for again until one of ours ends
  // Where its server would be. Wine names the folder in the prefix when it first runs there, so the list is
  // looked up again now and then rather than once.
  std::vector<std::string> serverFolders;
  std::chrono::steady_clock::time_point serverFoldersFound;
};

struct SyncSettings {
  std::mutex mutex;
  std::chrono::milliseconds bound = kDefaultBound;
  std::map<std::string, PrefixState> prefixes;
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

void SyncHook(const std::string& windowsRootHost) { SyncWineHivesForReading(windowsRootHost); }

bool WriteGuard(const std::string& windowsRootHost) { return MayWriteWineHives(windowsRootHost); }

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
  PrefixState& state = settings.prefixes[windowsRootHost];
  const std::uint64_t ended = WindowsProgramsEnded();
  const bool oursEnded = ended != state.ended;
  state.ended = ended;
  const auto now = std::chrono::steady_clock::now();
  if (oursEnded || state.serverFolders.empty() || now - state.serverFoldersFound > kServerFoldersKept) {
    state.serverFolders = ServerFolderCandidates(windowsRootHost);
    state.serverFoldersFound = now;
  }
  const int server = LockHolderIn(state.serverFolders);
  if (server == 0) {
    state.busyServer = 0;
    if (oursEnded) WaitWithWineServerProgram(windowsRootHost, settings.bound);
    return;
  }
  if (WindowsProgramsRunning() > 0) return;
  if (server == state.busyServer && !oursEnded) return;
  state.busyServer = WaitForServerEnd(state.serverFolders, settings.bound) ? 0 : server;
}

bool MayWriteWineHives(const std::string& windowsRootHost) {
  SyncSettings& settings = Settings();
  std::lock_guard lock(settings.mutex);
  const std::vector<std::string> serverFolders = ServerFolderCandidates(windowsRootHost);
  return LockHolderIn(serverFolders) == 0 || WaitForServerEnd(serverFolders, settings.bound);
}

void InstallWineHiveSync() {
  registry::SetHiveSyncFunction(&SyncHook);
  registry::SetHiveWriteGuard(&WriteGuard);
}

void SetWineServerWaitForTesting(std::chrono::milliseconds bound) {
  std::lock_guard lock(Settings().mutex);
  Settings().bound = bound.count() > 0 ? bound : kDefaultBound;
}

}  // namespace platform
