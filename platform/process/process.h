#pragma once
// Programs started without a shell, and the handle that waits for them.
//
// Process::Start is CreateProcess with no application name: the first argument of the Windows command line names
// the program by a Windows-form path (mapped through platform/fs; a bare name means the current folder, never a
// search of PATH), the rest are split by the Windows rules (command_line.h) and reach the program unchanged. A
// shell script with a "#!" line is started the same way: the kernel runs its interpreter, no shell ever reads the
// command line. The child gets no descriptor of ours except the three standard ones it is given, default signal
// handling and an empty signal mask. Failures give an invalid Process and set the last error
// (platform/fs/last_error.h): ERROR_FILE_NOT_FOUND (2), ERROR_PATH_NOT_FOUND (3), ERROR_ACCESS_DENIED (5, also a
// file without the execute bit, or a folder), ERROR_BAD_EXE_FORMAT (193), ERROR_DIRECTORY (267, working folder).
//
// A Windows program (a PE image, windows_image.h) runs with wine64 in the Windows root's prefix (wine.h): its
// arguments reach it as the Windows rules split them, and the exit code and the waits are the program's. The bare
// name "MsiExec.exe" (any case, with or without ".exe") is Wine's own msiexec in that prefix. Without Wine, a
// Windows program gives ERROR_BAD_EXE_FORMAT, as does a file that starts like one but is cut off or damaged. Any
// other file runs as a host program only where the caller allows it (ProcessOptions::windowsProgramOnly).
//
// A child is always reaped: a handle closed before its process ended hands the process to a background waiter, so
// no zombie stays behind.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread/wait_result.h"

namespace platform {

struct SpawnPlan;

// GetExitCodeProcess while the process runs.
inline constexpr std::uint32_t STILL_ACTIVE = 259;

enum class ChildStdio {
  kNull,           // standard input, output and error on /dev/null
  kInherit,        // the caller's three (our standard output carries the native-messaging reply: rarely right)
  kInheritStderr,  // input and output on /dev/null; the child's diagnostics go where ours go
};

enum class ChildGroup {
  kShared,  // the caller's process group
  // A new group led by the child, so that it and what it starts can be awaited together. What it starts is known
  // also outside the group (a copy started in a session of its own, as a Windows program's is under Wine) by a
  // mark in its environment, which every process started from it inherits.
  kOwn,
};

struct ProcessOptions {
  ChildStdio stdio = ChildStdio::kNull;
  ChildGroup group = ChildGroup::kShared;
  std::wstring workingFolder;  // Windows form; empty: the caller's current folder
  // Host "NAME=value" entries the child gets instead of ours; empty: ours. A Windows program always gets ours
  // with Wine's settings (wine.h).
  std::vector<std::string> environment;
  // For a program from outside (a download): it starts only as a Windows program under Wine. A script or host
  // program gives ERROR_BAD_EXE_FORMAT, whatever its name and rights.
  bool windowsProgramOnly = false;
};

class Process {
 public:
  Process() = default;
  ~Process() { Close(); }
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  static Process Start(std::wstring_view commandLine, const ProcessOptions& options = {});
  // A host program by path with its arguments already split (argv[0] is the path itself).
  static Process StartHost(const std::string& hostProgram, const std::vector<std::wstring>& arguments,
                           const ProcessOptions& options = {});

  bool IsValid() const { return pid_ > 0; }
  explicit operator bool() const { return IsValid(); }
  // GetProcessId; 0 for an invalid handle.
  int Id() const { return pid_ > 0 ? pid_ : 0; }

  // WaitForSingleObject on the process.
  WaitResult Wait(std::uint32_t ms);
  // Waits for the process and then, when it was started in its own group, until no live process of that group
  // and none carrying its mark is left: "the program and the processes it started", which Linux cannot tell by
  // parent ids once the program has ended (an uninstaller that copies itself to the temporary folder, starts the
  // copy in a session of its own and ends). The wine server, the services Wine runs for the prefix and its
  // desktop are not waited for, in the group or out of it: Wine ends them itself once no program is left.
  WaitResult WaitWithGroup(std::uint32_t ms);

  // GetExitCodeProcess: STILL_ACTIVE while running, the exit status once ended, 128 + the signal number for a
  // process ended by a signal. 0xFFFFFFFF for an invalid handle or a process reaped elsewhere.
  std::uint32_t ExitCode();

  // CloseHandle: the process keeps running; it is reaped in the background when it ends.
  void Close();

 private:
  Process(int pid, int pidfd, bool ownGroup, bool windows, std::string treeMark)
      : pid_(pid), pidfd_(pidfd), ownGroup_(ownGroup), windows_(windows), treeMark_(std::move(treeMark)) {}
  static Process Launched(SpawnPlan plan, const std::vector<std::wstring>& arguments, const ProcessOptions& options);
  bool TryReap();
  bool TreeHasLiveProcess() const;

  int pid_ = -1;
  int pidfd_ = -1;  // -1 where the kernel offers none: waits then poll
  bool ownGroup_ = false;
  bool ended_ = false;
  bool windows_ = false;  // runs under Wine: its end may leave registry changes in the wine server's memory
  std::uint32_t exitCode_ = STILL_ACTIVE;
  std::string treeMark_;  // "NAME=value" in the environment of what a child of its own group starts; empty: none
};

// Gives the owner the right to execute a regular file (a program this program writes itself, such as its own
// update). False (last error set) when the path is not a regular file or the mode cannot be changed.
bool MakeFileExecutable(std::wstring_view windowsPath);

}  // namespace platform
