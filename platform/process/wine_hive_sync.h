#pragma once
// Keeps the registry layer and a running wine server from contradicting each other (the registry's side of it:
// platform/registry/wine_server_hooks.h).
//
// A wine server holds a prefix's registry in memory: it loads the hive files when it starts and writes the hives
// that changed when it ends (and otherwise only every half minute or so). Servers are left non-persistent, so one
// ends, and saves, within moments of its last program. While one runs:
//
//   Reads take a copy of the server's registry, saved from its memory by a small Windows program of ours
//   (live_registry_agent.exe, RegSaveKey of both hives, some 0.2 s with the server warm). A copy serves until a
//   Windows program started here ends, the registry knows of a change, or it is a second old. When none of our
//   Windows programs runs, the server is probably saving on its way out: that is waited for (briefly, once per
//   server) and the files are read instead.
//
//   Changes are made in the server's registry by the same program, so its save at exit keeps them; the registry
//   changes the files only while no server runs, and makes a change in a server that started meanwhile as well.
//
// Without the agent (no MinGW-w64 at build time) reads take the files, waiting (bounded) for a server to end when
// none of our programs runs, and changes wait for the server to end and are refused (ERROR_CANTWRITE) when it does
// not. Every wait is bounded (10 s by default): a Windows program may run for hours.
//
// A server is found by the lock it holds in its folder, <tmp>/<the prefix's "wineserver" file>/server-<dev>-<inode>
// (Debian's layout) or <tmp>/.wine-<uid>/server-<dev>-<inode> (Wine's own). Where none is found after a Windows
// program of ours has ended, "wineserver -w" in the prefix does the bounded wait instead, in case the layout is
// another one.

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// Installs the hooks into the registry layer; idempotent. Every entry point that reads or writes hives calls it
// at start-up (the program, regtool, the tests' Wine prefixes); the process layer also does when it starts a
// Windows program.
void InstallWineHiveSync();

// For readers of the hive files themselves, bypassing the registry: waits (bounded) until the prefix's server has
// saved and ended, unless a Windows program started here still runs (its server cannot end before it does).
void SyncWineHivesForReading(const std::string& windowsRootHost);

// The longest wait for one server to end; a zero duration restores the default.
void SetWineServerWaitForTesting(std::chrono::milliseconds bound);
// Whether reads and changes may use the agent (tests of the fallback); true restores the default.
void SetLiveRegistryAgentForTesting(bool enabled);

// The pid of the wine server running for the prefix; 0 when none runs (or none can be found).
int RunningWineServer(const std::string& prefixHost);
// The folders that the prefix's servers left (their lock files stay behind once they have ended).
std::vector<std::string> WineServerFolders(const std::string& prefixHost);

}  // namespace platform
