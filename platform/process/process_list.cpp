/*
 * Lists live processes by reading /proc, building a ProcessEntry for each numeric directory from
 * its stat line and exe link. Processes that vanish mid-read or are zombies are left out.
 * ForEachProcess drives every query and lets its visitor stop early. GroupHasLiveMember stops at
 * the first member of a group. ProcessesWithEnvironmentEntry and ProcessArguments read a process's
 * NUL-separated environ and cmdline blocks.
 */
#include "platform/process/process_list.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/text/text.h"

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Accepts only text consumed in full, so "12a", an empty string or a /proc name like "self" fails.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Splits on runs of spaces and stops at the first newline: " S 1  42" followed by a newline and
// more gives S, 1 and 42.
std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\n') break;
  }
  return fields;
}

bool ReadSmallFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
}

// readlink does not terminate its result, so the returned length is used. A result that fills the
// whole buffer may be cut short and gives an empty path. The kernel's " (deleted)" suffix for a
// replaced program file is removed.
std::string ReadExeLink(int pid) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
  std::string path(target, static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

// The name from stat is the kernel's short command name; when the exe link can be read, its last
// path component replaces it.
bool ReadEntry(int pid, ProcessEntry& entry) {
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  if (!ParseProcStat(stat, entry)) return false;
  entry.exePath = ReadExeLink(pid);
  if (!entry.exePath.empty()) {
    entry.exeName = text::Utf8ToWide(entry.exePath.substr(entry.exePath.rfind('/') + 1));
  }
  return true;
}

template <typename Visit>
void ForEachProcess(Visit visit) {
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return;
  while (const dirent* item = readdir(proc.get())) {
    int pid = 0;
    if (!ParseNumber(std::string_view(item->d_name), pid) || pid <= 0) continue;
    ProcessEntry entry;
    // A process can end between the listing and the read: it is simply not there any more.
    if (!ReadEntry(pid, entry) || entry.state == 'Z') continue;
    if (!visit(entry)) return;
  }
}

// Whether the NUL-separated block holds the entry as one of its strings.
bool HoldsEntry(std::string_view block, std::string_view entry) {
  std::size_t start = 0;
  while (start < block.size()) {
    const std::size_t end = std::min(block.find('\0', start), block.size());
    // Whole strings are compared, so "A=1" is found in a block holding A=1 but not in one holding
    // only A=10.
    if (block.substr(start, end - start) == entry) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The command name in parentheses may itself hold spaces or parentheses. It therefore runs from
// the first " (" to the last ')', and fields are counted only after it.
bool ParseProcStat(std::string_view line, ProcessEntry& entry) {
  const std::size_t open = line.find(" (");
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 1) return false;
  if (!ParseNumber(line.substr(0, open), entry.pid)) return false;
  // Fields after the name, counted from the state (field 3 of proc(5)): parent 4, group 5, start time 22.
  const std::vector<std::string_view> fields = SplitBlanks(line.substr(close + 1));
  // At least 20 fields are needed so that index 19, the start time, exists; the state must be a
  // single character.
  if (fields.size() < 20 || fields[0].size() != 1) return false;
  entry.state = fields[0][0];
  if (!ParseNumber(fields[1], entry.parentPid) || !ParseNumber(fields[2], entry.groupId) ||
      !ParseNumber(fields[19], entry.startTicks)) {
    return false;
  }
  entry.exeName = text::Utf8ToWide(line.substr(open + 2, close - open - 2));
  return true;
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> processes;
  ForEachProcess([&processes](const ProcessEntry& entry) {
    processes.push_back(entry);
    return true;
  });
  return processes;
}

bool GroupHasLiveMember(int groupId) {
  if (groupId <= 0) return false;
  // kill with signal 0 and a negative id only asks whether the group exists. ESRCH ends the search
  // at once; any other result still needs the scan, which skips the zombies kill would count.
  if (kill(-groupId, 0) != 0 && errno == ESRCH) return false;
  bool found = false;
  ForEachProcess([groupId, &found](const ProcessEntry& entry) {
    found = entry.groupId == groupId;
    return !found;
  });
  return found;
}

std::vector<ProcessEntry> ProcessesWithEnvironmentEntry(std::string_view entry) {
  std::vector<ProcessEntry> found;
  if (entry.empty()) return found;
  ForEachProcess([&](const ProcessEntry& process) {
    std::string environment;
    // Another user's process cannot be read, and a process may end meanwhile: neither is one of ours.
    if (ReadSmallFile("/proc/" + std::to_string(process.pid) + "/environ", environment) &&
        HoldsEntry(environment, entry)) {
      found.push_back(process);
    }
    return true;
  });
  return found;
}

std::vector<std::string> ProcessArguments(int pid) {
  std::string command;
  std::vector<std::string> arguments;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline", command)) return arguments;
  std::size_t start = 0;
  // Each NUL ends one argument and the final NUL adds no empty one: wine, NUL, x.exe, NUL gives
  // wine and x.exe.
  while (start < command.size()) {
    const std::size_t end = std::min(command.find('\0', start), command.size());
    arguments.push_back(command.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace platform
