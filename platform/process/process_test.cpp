/*
 * Starts real host programs through Process, mostly small shell scripts written into a temporary
 * folder, and checks what a Windows caller would see: exit codes, timed waits, Win32 codes for
 * failed starts, arguments passed without a shell, inherited descriptors, working folder, group
 * waits, reaping after Close, and refusal of non-Windows programs. Scripts are started by their
 * Windows-form path. Any file a script writes is given to it as a host path, since arguments
 * arrive unchanged. A WaitResult of kSignaled means the process has ended, whatever its exit code.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/fs/last_error.h"
#include "platform/process/command_line.h"
#include "platform/process/process_list.h"
#include "platform/text/text.h"
#include "platform/thread/sleep.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"
#include "testing/eventually.h"

namespace platform {
namespace {

// A wait timeout that only a hung child should reach.
constexpr std::uint32_t kLongEnough = 20000;

// Writes a shell script (with its "#!" line) and makes it executable; returns its Windows-form path.
std::wstring WriteScript(const vztest::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string host = dir.Host(name);
  vztest::WriteBytes(host, "#!/bin/sh\n" + body);
  // Owner read, write and execute only; without the execute bit a start fails with
  // ERROR_ACCESS_DENIED, as a case below checks.
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  return dir.Windows(name);
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Arguments are passed as they are, so a script's own file arguments are host paths.
std::wstring HostArgument(const vztest::TempDir& dir, const std::string& name) {
  return Quoted(text::Utf8ToWide(dir.Host(name)));
}

TEST(Process, ExitCodeAndWaitTimeOut) {
  vztest::TempDir dir;
  const std::wstring script = WriteScript(dir, "setup.exe",
                                          "while [ ! -e \"$1\" ]; do sleep 0.02; done\n"
                                          "exit 7\n");
  // The script loops until the release file exists, so the process is certainly running during the
  // timed-out waits that follow.
  Process process = Process::Start(Quoted(script) + L" " + HostArgument(dir, "release"));
  ASSERT_TRUE(process.IsValid()) << GetLastError();
  EXPECT_GT(process.Id(), 0);
  EXPECT_EQ(process.Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(process.Wait(50), WaitResult::kTimeout);
  EXPECT_EQ(process.ExitCode(), STILL_ACTIVE);
  vztest::WriteBytes(dir.Host("release"), "");
  EXPECT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  // A finished process keeps answering kSignaled, even to a zero timeout.
  EXPECT_EQ(process.Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(process.ExitCode(), 7u);

  Process killed = Process::Start(Quoted(WriteScript(dir, "killed", "kill -TERM $$\n")));
  ASSERT_EQ(killed.Wait(kLongEnough), WaitResult::kSignaled);
  // A child ended by a signal reports 128 plus the signal number, as shells do.
  EXPECT_EQ(killed.ExitCode(), 128u + SIGTERM);

  Process none;
  // A default-constructed Process has nothing to wait on.
  EXPECT_EQ(none.Wait(0), WaitResult::kFailed);
}

TEST(Process, StartFailuresGiveWin32Codes) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("no-exec-bit"), "#!/bin/sh\nexit 0\n");
  vztest::WriteBytes(dir.Host("not-a-program"), "plain text, no #! line\n");
  std::filesystem::permissions(dir.Host("not-a-program"), std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir.Host("folder"));
  const std::wstring ok = WriteScript(dir, "ok", "exit 0\n");
  struct Case {
    std::wstring commandLine;
    std::wstring workingFolder;
    std::uint32_t error;
  };
  // A file without the execute bit and a folder both give access denied. An executable file with
  // no "#!" line is a bad format. A missing working folder gives ERROR_DIRECTORY. An empty command
  // line, or one starting with a blank, names no program.
  const Case cases[] = {
      {Quoted(dir.Windows("missing.exe")) + L" /S", L"", ERROR_FILE_NOT_FOUND},
      {Quoted(dir.Windows("no-exec-bit")), L"", ERROR_ACCESS_DENIED},
      {Quoted(dir.Windows("not-a-program")), L"", ERROR_BAD_EXE_FORMAT},
      {Quoted(dir.Windows("folder")), L"", ERROR_ACCESS_DENIED},
      {Quoted(ok), dir.Windows("missing-folder"), ERROR_DIRECTORY},
      {L"", L"", ERROR_FILE_NOT_FOUND},
      {L" leading-blank-means-no-program", L"", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared before each start so a code left over from an earlier case cannot pass.
    SetLastError(0);
    ProcessOptions options;
    options.workingFolder = c.workingFolder;
    Process process = Process::Start(c.commandLine, options);
    EXPECT_FALSE(process.IsValid()) << c.commandLine;
    EXPECT_EQ(GetLastError(), c.error) << c.commandLine;
  }
}

TEST(Process, ArgumentsArriveIntactWithoutAShell) {
  vztest::TempDir dir;
  // The script takes the output file, shifts it away and writes each remaining argument followed
  // by a NUL byte, so empty arguments and arguments holding blanks stay apart.
  const std::wstring script = WriteScript(dir, "args", "out=\"$1\"; shift; printf '%s\\0' \"$@\" > \"$out\"\n");
  // Blanks, quotes, trailing backslashes, an empty string, non-ASCII text and shell syntax: a
  // shell in the way would expand or split several of these.
  const std::vector<std::wstring> arguments = {
      L"a b", L"quote\"inside", L"back\\slash\\", L"", L"中文", L"$HOME", L";ls", L"*", L"`id`", L"'single'",
  };
  std::vector<std::wstring> withOutput = arguments;
  withOutput.insert(withOutput.begin(), text::Utf8ToWide(dir.Host("out")));
  Process process = Process::Start(BuildCommandLine(script, withOutput));
  ASSERT_TRUE(process.IsValid()) << GetLastError();
  ASSERT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  ASSERT_EQ(process.ExitCode(), 0u);
  std::string expected;
  for (const std::wstring& argument : arguments) expected += text::WideToUtf8(argument) + '\0';
  EXPECT_EQ(vztest::ReadBytes(dir.Host("out")), expected);
}

TEST(Process, ChildGetsOnlyItsStandardDescriptors) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("leak-marker"), "");
  // A descriptor opened without close-on-exec, as a careless library might.
  const int leaky = open(dir.Host("leak-marker").c_str(), O_RDONLY);
  ASSERT_GE(leaky, 0);
  // Both stdio modes must keep the leaked descriptor out; only kNull is checked for /dev/null on
  // 0, 1 and 2.
  for (const ChildStdio stdio : {ChildStdio::kNull, ChildStdio::kInherit}) {
    ProcessOptions options;
    options.stdio = stdio;
    Process process = Process::Start(L"Z:\\bin\\sleep 30", options);
    ASSERT_TRUE(process.IsValid()) << GetLastError();
    // The start returns once the program runs, so a leaked descriptor would be there already. (The program may
    // open files of its own meanwhile: only what points at our marker counts.)
    const std::string fdFolder = "/proc/" + std::to_string(process.Id()) + "/fd";
    std::error_code error;
    // read_symlink takes an error code, so a descriptor the program closes during the loop gives
    // an empty path instead of throwing.
    for (const auto& item : std::filesystem::directory_iterator(fdFolder)) {
      EXPECT_NE(std::filesystem::read_symlink(item.path(), error), dir.Host("leak-marker")) << item.path();
    }
    if (stdio == ChildStdio::kNull) {
      for (const char* fd : {"0", "1", "2"}) {
        EXPECT_EQ(std::filesystem::read_symlink(fdFolder + "/" + fd), "/dev/null") << fd;
      }
    }
    // sleep 30 would outlast the test, so it is killed and then reaped by the wait.
    kill(process.Id(), SIGKILL);
    EXPECT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  }
  close(leaky);
}

TEST(Process, WorkingFolder) {
  vztest::TempDir dir;
  std::filesystem::create_directory(dir.Host("work dir"));
  const std::wstring script = WriteScript(dir, "pwd", "pwd > \"$1\"\n");
  ProcessOptions options;
  options.workingFolder = dir.Windows("work dir");
  // The working folder's name holds a blank, and the script's pwd must print its host path.
  Process process = Process::Start(Quoted(script) + L" " + HostArgument(dir, "out"), options);
  ASSERT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(vztest::ReadBytes(dir.Host("out")), dir.Host("work dir") + "\n");
}

// An uninstaller that starts a helper and exits at once: the wait covers the helper too.
TEST(Process, GroupWaitCoversWhatTheProgramStarted) {
  // The helper is orphaned when the uninstaller exits; some containers' first process never reaps orphans, so
  // this test adopts and reaps them itself.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  vztest::TempDir dir;
  const std::wstring script = WriteScript(dir, "uninst.exe",
                                          "( while [ ! -e \"$1.release\" ]; do sleep 0.02; done\n"
                                          "  echo done > \"$1\" ) &\n"
                                          "exit 0\n");
  ProcessOptions options;
  options.group = ChildGroup::kOwn;
  Process process = Process::Start(Quoted(script) + L" " + HostArgument(dir, "marker"), options);
  ASSERT_TRUE(process.IsValid()) << GetLastError();
  // The script itself exits 0 at once, so a plain wait ends while its background helper still
  // waits for marker.release.
  ASSERT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(process.ExitCode(), 0u);
  // WaitWithGroup must keep timing out while the helper lives. The test names the group by the
  // child's pid, both here and in the reaping loop below.
  EXPECT_EQ(process.WaitWithGroup(0), WaitResult::kTimeout);
  EXPECT_EQ(process.WaitWithGroup(30), WaitResult::kTimeout);
  EXPECT_TRUE(GroupHasLiveMember(process.Id()));
  vztest::WriteBytes(dir.Host("marker.release"), "");
  EXPECT_EQ(process.WaitWithGroup(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(vztest::ReadBytes(dir.Host("marker")), "done\n");
  EXPECT_FALSE(GroupHasLiveMember(process.Id()));
  // Reaps, without blocking, any group members this process adopted as subreaper, so no zombie
  // outlives the test.
  while (waitpid(-process.Id(), nullptr, WNOHANG) > 0) {
  }
}

TEST(Process, ClosedWhileRunningIsReapedLater) {
  vztest::TempDir dir;
  const std::wstring script = WriteScript(dir, "wait", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");
  Process process = Process::Start(Quoted(script) + L" " + HostArgument(dir, "release"));
  ASSERT_TRUE(process.IsValid());
  // Kept before Close, since the process object is no longer valid afterwards.
  const std::string procEntry = "/proc/" + std::to_string(process.Id());
  // Closed while the script still waits for its release file; the process must still be reaped
  // once it exits.
  process.Close();
  EXPECT_FALSE(process.IsValid());
  vztest::WriteBytes(dir.Host("release"), "");
  // A zombie would keep its /proc entry until reaped.
  EXPECT_TRUE(vztest::Eventually([&] { return !std::filesystem::exists(procEntry); }));
}

TEST(Process, MakeFileExecutableLetsAProgramWeWroteStart) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("update"), "#!/bin/sh\nexit 3\n");
  // Read and write only, so the start that follows must fail until MakeFileExecutable runs.
  std::filesystem::permissions(dir.Host("update"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write);
  EXPECT_FALSE(Process::Start(Quoted(dir.Windows("update"))).IsValid());
  ASSERT_TRUE(MakeFileExecutable(dir.Windows("update")));
  Process process = Process::Start(Quoted(dir.Windows("update")));
  ASSERT_EQ(process.Wait(kLongEnough), WaitResult::kSignaled);
  EXPECT_EQ(process.ExitCode(), 3u);
  EXPECT_FALSE(MakeFileExecutable(dir.Windows("missing")));
  std::filesystem::create_directory(dir.Host("folder"));
  EXPECT_FALSE(MakeFileExecutable(dir.Windows("folder")));
}

// A download must be a Windows program: a script or host program never runs natively, whatever its name and
// rights; the same files run where host programs are allowed.
TEST(Process, AProgramThatMustBeAWindowsProgramNeverRunsOnTheHost) {
  vztest::TempDir dir;
  // The script writes "ran" into the file named by its first argument, which shows afterwards
  // whether it really ran.
  vztest::WriteBytes(dir.Host("x.exe"), "#!/bin/sh\necho ran > \"$1\"\n");
  std::filesystem::copy_file("/bin/sh", dir.Host("host.exe"));
  for (const char* name : {"x.exe", "host.exe"}) {
    std::filesystem::permissions(dir.Host(name), std::filesystem::perms::owner_all);
  }
  ProcessOptions windowsOnly;
  windowsOnly.windowsProgramOnly = true;
  const struct {
    std::wstring commandLine;
    std::string marker;
  } cases[] = {
      {Quoted(dir.Windows("x.exe")) + L" " + HostArgument(dir, "script-ran"), "script-ran"},
      {Quoted(dir.Windows("host.exe")) + L" -c \"echo ran > " + text::Utf8ToWide(dir.Host("host-ran")) + L"\"",
       "host-ran"},
  };
  for (const auto& c : cases) {
    // Set to success first, so the expected ERROR_BAD_EXE_FORMAT must come from this start.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Process::Start(c.commandLine, windowsOnly).IsValid()) << c.marker;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << c.marker;
    // The same command without windowsProgramOnly runs, which shows the refusal came from the
    // option and not from a broken file.
    Process allowed = Process::Start(c.commandLine);
    ASSERT_TRUE(allowed.IsValid()) << c.marker;
    ASSERT_EQ(allowed.Wait(kLongEnough), WaitResult::kSignaled);
    // Only the run that was allowed left its mark.
    EXPECT_EQ(vztest::ReadBytes(dir.Host(c.marker)).value_or(""), "ran\n") << c.marker;
    std::filesystem::remove(dir.Host(c.marker));
    // StartHost, given the host path and no arguments, is refused under the same option.
    EXPECT_FALSE(Process::StartHost(dir.Host(c.marker == "script-ran" ? "x.exe" : "host.exe"), {}, windowsOnly))
        << c.marker;
  }
}

}  // namespace
}  // namespace platform
