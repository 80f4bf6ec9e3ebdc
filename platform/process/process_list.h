#pragma once
// The running processes, read from /proc: what a Toolhelp snapshot gives the program (pid, parent pid, executable
// name), plus the process group and start time that Linux adds. Zombies are left out: they have ended, and Windows
// lists no ended process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  int pid = 0;
  int parentPid = 0;
  int groupId = 0;
  char state = '?';             // the kernel's state letter ('R', 'S', 'D', 'T', ...)
  std::uint64_t startTicks = 0;  // clock ticks after boot: tells a process from a later one with the same pid
  std::wstring exeName;         // the executable's file name ("aria2c"); the kernel's short name when unreadable
  std::string exePath;          // host path of the executable; empty when the kernel does not show it
};

// A snapshot of the processes now running.
std::vector<ProcessEntry> ListProcesses();

// Whether any process of the group is still alive (zombies do not count).
bool GroupHasLiveMember(int groupId);

// The live processes of this user whose environment holds the entry ("NAME=value") exactly.
std::vector<ProcessEntry> ProcessesWithEnvironmentEntry(std::string_view entry);

// A process's command line as it was started, one argument each; empty when it cannot be read.
std::vector<std::string> ProcessArguments(int pid);

// Reads one /proc/<pid>/stat line into pid, short name (as exeName), state, parent, group and start time. The
// short name is in parentheses and may itself hold blanks and parentheses. False when the line is malformed.
bool ParseProcStat(std::string_view line, ProcessEntry& entry);

}  // namespace platform
