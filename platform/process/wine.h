#pragma once
// Wine, which runs the Windows programs this program starts: where its programs are and what they run with.
//
// A Windows program runs with wine64 in the prefix that is the configured Windows root (platform/fs/path_map.h):
// WINEPREFIX names it; the Mono and Gecko prompts and the menu builder are off, and XDG_DATA_HOME and
// XDG_CONFIG_HOME point inside the prefix, so nothing of the prefix reaches the host's menus, desktop entries or
// file associations; Wine's debug output is off. The wine server is left non-persistent: it saves the registry and
// ends shortly after the last program, which is what the hive sync (wine_hive_sync.h) waits for.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The wine64 program: set in-process (tests), else $VZ_WINE64, else /usr/lib/wine/wine64. An empty text restores
// that choice.
void SetWineProgram(std::string hostPath);
std::string GetWineProgram();
// The wineserver beside wine64.
std::string GetWineServerProgram();
// Both programs are there and executable.
bool IsWineInstalled();

// Our environment with Wine's variables set for a process in the prefix prefixHost (an absolute host folder).
std::vector<std::string> WineEnvironment(const std::string& prefixHost);

// Whether a process is the wine server or one of the services Wine runs for a prefix (the service manager and the
// services it starts, the desktop): Wine starts them on behalf of the first program of a prefix and ends them once
// no program is left, so they belong to no program. `arguments` is the process's command line (process_list.h).
bool IsWineOwnProcess(const std::string& exePath, const std::vector<std::string>& arguments);

// The Windows root as an absolute host folder: what WINEPREFIX names.
std::string WinePrefix();

// The Windows programs started here: how many have ended (one that ended may have left registry changes in its
// server's memory) and how many still run (while one does, its server cannot end).
std::uint64_t WindowsProgramsEnded();
std::uint64_t WindowsProgramsRunning();
void NoteWindowsProgramStarted();
void NoteWindowsProgramEnded();

}  // namespace platform
