/*
 * Runs the regtool program as a child process with posix_spawn and returns its exit code, captured
 * output and peak memory. Standard input comes from a scratch file that holds options.input.
 * Standard output and error go to scratch files, or output goes to options.outputFile, and they
 * are read back once the child has ended. The child's environment is VZ_WINDOWS_ROOT first, then
 * the caller's entries, then the inherited entries not already named.
 */
#include "platform/registry/regtool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace vztest {
namespace {

// Keeps the name together with its '=', so "A=1" and "AB=2" differ. An entry without '=' gives an
// empty name, because npos + 1 wraps to 0.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

}  // namespace

std::string RegToolPath() { return VZ_REGTOOL_PROGRAM; }

ToolRun RunRegTool(const std::string& windowsRoot, const std::vector<std::string>& arguments,
                   const ToolOptions& options) {
  TempDir scratch;
  const std::string inPath = scratch.Host("in");
  const std::string outPath = options.outputFile.empty() ? scratch.Host("out") : options.outputFile;
  const std::string errPath = scratch.Host("err");
  WriteBytes(inPath, options.input);

  const std::string program = RegToolPath();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);

  std::vector<std::string> env{"VZ_WINDOWS_ROOT=" + windowsRoot};
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  // Inherited entries come last and are dropped when an earlier entry has the same name, so
  // VZ_WINDOWS_ROOT and options.environment win over the test process's own values.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& set : env) replaced = replaced || NameOf(set) == NameOf(entry);
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  struct rusage usage {};
  // wait4 is repeated while it fails, for example when a signal interrupts it, so that status and
  // usage are filled in.
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  ToolRun run;
  // A death by signal becomes 128 plus the signal number, as shells report it: SIGKILL (9) gives
  // 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.outputFile.empty()) run.out = ReadBytes(outPath).value_or("");
  run.err = ReadBytes(errPath).value_or("");
  run.peakMemoryKb = usage.ru_maxrss;
  return run;
}

ToolRun RunRegTool(const std::string& windowsRoot, const std::vector<std::string>& arguments,
                   const std::string& input) {
  ToolOptions options;
  options.input = input;
  return RunRegTool(windowsRoot, arguments, options);
}

}  // namespace vztest
