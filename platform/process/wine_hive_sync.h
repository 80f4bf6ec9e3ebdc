#pragma once
// Keeps the registry layer's hive files and a running wine server from contradicting each other.
//
// A wine server holds a prefix's registry in memory: it loads the hive files when it starts and writes the hives
// that changed when it ends (and not reliably before). A hive file read while a server runs may therefore miss
// what a Windows program has just written, and a hive file changed while a server runs is written over by that
// server's next save and never seen by its programs. Servers are left non-persistent, so one ends a second or so
// after its last program; every wait here is bounded (10 s by default) all the same, because a Windows program may
// run for hours. Before every registry call on a prefix:
//
//   Reads. With no server running, the files are the registry. With one running, wait until it has ended (it
//   saves first), unless a Windows program started here still runs: that server cannot end before the program
//   does, so the files as last saved are the answer until then, and the program's end makes the next call wait.
//   A server still running at the end of the bound serves a program that is not ours; it is not waited for again
//   until a Windows program of ours ends, so a long-running program costs one bounded wait, not one per call.
//
//   Writes. Only with no server running: wait for it to end (bounded), and when it has not, refuse the change
//   (ERROR_CANTWRITE) rather than end the programs it serves (wineserver -k would). Once a server has ended, the
//   next one loads our file. What this cannot close is a Windows program started by another thread or process in
//   the moment between that check and the file's replacement.
//
// A server is found by the lock it holds in its folder, <tmp>/<the prefix's "wineserver" file>/server-<dev>-<inode>
// (Debian's layout) or <tmp>/.wine-<uid>/server-<dev>-<inode> (Wine's own). Where none is found after a Windows
// program of ours has ended, "wineserver -w" in the prefix does the bounded wait instead, in case the layout is
// another one.

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// Installs the hooks into the registry layer (registry.h: SetHiveSyncFunction, SetHiveWriteGuard); idempotent.
// The process layer does this when it starts a Windows program; the program calls it at start-up for servers
// that others started.
void InstallWineHiveSync();

// The hooks themselves, for a Windows root (the prefix's host folder).
void SyncWineHivesForReading(const std::string& windowsRootHost);
bool MayWriteWineHives(const std::string& windowsRootHost);

// The longest wait for one server to end; a zero duration restores the default.
void SetWineServerWaitForTesting(std::chrono::milliseconds bound);

// The pid of the wine server running for the prefix; 0 when none runs (or none can be found).
int RunningWineServer(const std::string& prefixHost);
// The folders that the prefix's servers left (their lock files stay behind once they have ended).
std::vector<std::string> WineServerFolders(const std::string& prefixHost);

}  // namespace platform
