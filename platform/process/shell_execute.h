#pragma once
// The shell's "open this" call, standing in for ShellExecute on a Linux desktop.
//
// Verbs "open", "runas" and none (the default verb), in any case:
//   - an http or https URL goes to the desktop's opener (xdg-open); any other scheme is refused;
//   - "explorer.exe" with "/select, \"path\"" opens the folder that holds the path; with a folder, that folder;
//   - an existing folder, or a file that is not a program, goes to the opener;
//   - a program file (a Windows program, or one we may execute) is started with the parameters split by the
//     Windows rules, in a process group of its own, standard streams on /dev/null (process.h: Windows programs
//     run under Wine);
//   - a Windows Installer package (".msi") is installed by Wine's msiexec ("/i" and the package), as its "open"
//     verb does on Windows; the process handed back is msiexec's;
//   - a file that does not exist gives SE_ERR_FNF.
// Nothing passes through a shell. "runas" never elevates (see elevation.h): it starts as "open" does unless the
// refusal is switched on for a test. The opener is started detached and reaped in the background.
//
// Recording for tests: with recording switched on in-process, or with VZ_SHELL_RECORD=<host file> in the
// environment (one UTF-8 line per call appended: verb TAB file TAB parameters), every call is recorded and
// nothing is started; the result is what the call would have given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"

namespace platform {

// Results: above 32 is success; failures use these values (and set the last error).
inline constexpr std::intptr_t SE_ERR_FNF = 2;
inline constexpr std::intptr_t SE_ERR_PNF = 3;
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::intptr_t SE_ERR_OOM = 8;
inline constexpr std::intptr_t SE_ERR_BAD_FORMAT = 11;
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;
inline constexpr std::intptr_t kShellExecuteSucceeded = 42;

// Show commands; windows are the started program's business here, so they are accepted and not used.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWDEFAULT = 10;

std::intptr_t ShellExecute(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                           std::wstring_view folder, int show);

// ShellExecuteEx with SEE_MASK_NOCLOSEPROCESS: `process` receives the started program when the call started
// one (a program file); a URL, folder or document handed to the opener leaves it invalid.
std::intptr_t ShellExecuteEx(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                             std::wstring_view folder, int show, Process& process);

// The desktop's opener, a host path (default /usr/bin/xdg-open); an empty text restores the default.
void SetShellOpenerForTesting(std::string hostPath);

struct ShellCall {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  bool operator==(const ShellCall&) const = default;
};
// In-process recording: while on, calls are kept in memory and nothing is started.
void SetShellRecordingForTesting(bool on);
// The calls recorded so far, oldest first; the record is emptied.
std::vector<ShellCall> TakeRecordedShellCalls();

}  // namespace platform
