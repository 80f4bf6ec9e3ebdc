/*
 * Turns a fatal signal into a text dump, a launched reporter and a re-raise of the same signal.
 * InstallCrashFilter prepares everything beforehand: the folder prefix of the dump path, the
 * reporter's absolute path, the zone's offset table, a warmed-up unwinder and the installing
 * thread's alternate stack. At the crash, CrashExceptionFilter runs on that stack. The first
 * thread to enter claims g_crashingThread, and any other thread parks. The handler appends a
 * local-time name to the prepared prefix, writes the dump, clones and execs the reporter, prints
 * kCrashMessage, and ends the process through EndBySignal.
 */
#include "platform/crash/crash_filter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/crash/dump_name.h"
#include "platform/crash/utc_offset_table.h"
#include "platform/thread/signal_stack.h"

// Passed unchanged to execve, so the reporter inherits the crashed process's environment.
extern char** environ;

namespace platform::crash {
namespace {

// Handled together by one sigaction each, and re-raised by EndBySignal under the same number.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Everything the handler needs is prepared here beforehand; the handler only appends the time.
char g_dumpPath[PATH_MAX + kDumpFileNameLength + 2];
// Offset at which BuildDumpPath writes the file name; it is one past the slash after the folder.
std::size_t g_folderLength = 0;
// Holds the folder, then kReporterFileName with its terminator.
char g_reporterPath[PATH_MAX + sizeof(kReporterFileName) + 2];
// Holds the settings name without its zero, a comma, then the dump path with its zero; the sizeof
// terms count both terminators, so the widest dump path still fits.
char g_reporterArgument[sizeof(kReporterSettingsFile) + 1 + sizeof(g_dumpPath)];
UtcOffsetTable g_zone;
// Kernel thread id of the thread handling the crash; 0 while no thread has claimed it.
std::atomic<long> g_crashingThread{0};

// Uses only write, looping over partial writes; on an error or a zero-byte write the rest of the
// text is dropped without a report.
void WriteText(int fd, const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t written = write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Digits come out least significant first and are then reversed; for example, 255 in base 16 gives
// "ff", printed as "0xff". Twenty-four places cover any 64-bit value in base 10.
void WriteNumber(int fd, unsigned long value, unsigned base) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  char text[28];
  int length = 0;
  if (base == 16) {
    text[length++] = '0';
    text[length++] = 'x';
  }
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
  WriteText(fd, text);
}

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
  }
}

// The millisecond is tv_nsec / 1000000, so 42500000 ns gives 42. The function returns false when
// FormatDumpFileNameAt rejects the name, which leaves no dump.
bool BuildDumpPath() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return FormatDumpFileNameAt(g_zone, now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), g_dumpPath + g_folderLength,
                              sizeof(g_dumpPath) - g_folderLength) != 0;
}

// The dump is five labelled header lines followed by one line per frame. A dump from an earlier
// crash of the same name is truncated. False only when open fails.
bool WriteDump(int signalNumber, const siginfo_t* info) {
  int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  WriteText(fd, "signal ");
  WriteNumber(fd, static_cast<unsigned long>(signalNumber), 10);
  WriteText(fd, " ");
  WriteText(fd, SignalName(signalNumber));
  WriteText(fd, "\ncode ");
  WriteNumber(fd, static_cast<unsigned long>(info ? info->si_code : 0), 10);
  WriteText(fd, "\naddress ");
  WriteNumber(fd, reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16);
  WriteText(fd, "\nthread ");
  WriteNumber(fd, static_cast<unsigned long>(syscall(SYS_gettid)), 10);
  WriteText(fd, "\nbacktrace\n");
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, count, fd);
  close(fd);
  return true;
}

// A plain fork by system call: glibc's fork runs at-fork handlers, which may take locks the crashed thread
// holds. The child only clears the signal mask it inherited from inside the handler (the fatal signal is blocked
// there, and execve keeps the mask) and calls execve.
void StartReporter() {
  // The minus 1 drops the constant's terminator so that the comma follows the name directly.
  std::size_t settingsLength = sizeof(kReporterSettingsFile) - 1;
  std::memcpy(g_reporterArgument, kReporterSettingsFile, settingsLength);
  g_reporterArgument[settingsLength] = ',';
  std::size_t pathLength = std::strlen(g_dumpPath);
  // The copy includes the dump path's terminator, which ends the whole argument.
  std::memcpy(g_reporterArgument + settingsLength + 1, g_dumpPath, pathLength + 1);
  char programName[] = "./ErrorReporter.exe";
  // The process runs g_reporterPath; programName only fills argv[0].
  char* argv[] = {programName, g_reporterArgument, nullptr};
  // A clone with SIGCHLD as its only flag acts as a fork: the child sees 0. The parent does not
  // wait for it.
  long child = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(g_reporterPath, argv, environ);
    // Reached only if execve fails; _exit skips the process's exit handlers.
    _exit(127);
  }
}

// The default action is restored first and the signal unblocked, because the kernel blocks it
// while its handler runs. raise then kills the process by that signal, and _exit is a fallback in
// case the process survives.
[[noreturn]] void EndBySignal(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

// The compare-exchange lets exactly one thread through. If the same thread arrives again, the
// filter itself faulted, so it ends at once instead of looping.
void CrashExceptionFilter(int signalNumber, siginfo_t* info, void*) {
  const long self = syscall(SYS_gettid);
  long expected = 0;
  if (!g_crashingThread.compare_exchange_strong(expected, self)) {
    if (expected == self) EndBySignal(signalNumber);  // the filter itself failed
    for (;;) pause();                                  // another thread is writing the dump; it ends us
  }
  // The reporter starts only after a dump was written; the message to standard error follows in
  // either case.
  if (BuildDumpPath() && WriteDump(signalNumber, info)) StartReporter();
  WriteText(STDERR_FILENO, kCrashMessage);
  WriteText(STDERR_FILENO, "\n");
  EndBySignal(signalNumber);
}

}  // namespace

bool InstallCrashStackForCurrentThread() { return InstallSignalStackForCurrentThread(); }

// Trailing slashes are stripped but a lone "/" is kept. For example, "/opt/app//" becomes
// "/opt/app", then g_dumpPath "/opt/app/" with g_folderLength 9.
bool InstallCrashFilter(std::string_view hostExeFolder) {
  while (hostExeFolder.size() > 1 && hostExeFolder.back() == '/') hostExeFolder.remove_suffix(1);
  if (hostExeFolder.empty() || hostExeFolder.size() + 1 > PATH_MAX) return false;
  std::memcpy(g_dumpPath, hostExeFolder.data(), hostExeFolder.size());
  g_dumpPath[hostExeFolder.size()] = '/';
  g_folderLength = hostExeFolder.size() + 1;
  g_dumpPath[g_folderLength] = '\0';
  std::memcpy(g_reporterPath, g_dumpPath, g_folderLength);
  std::memcpy(g_reporterPath + g_folderLength, kReporterFileName, sizeof(kReporterFileName));
  // The offsets are tabled from the install instant over the default span.
  g_zone.Build(time(nullptr));
  // The first backtrace loads the unwinder; that must not happen inside the handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
  // SA_ONSTACK sends the handler to this stack, so an overflow of the installing thread's own
  // stack still reaches it.
  if (!InstallCrashStackForCurrentThread()) return false;
  struct sigaction action {};
  action.sa_sigaction = CrashExceptionFilter;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // An empty sa_mask adds nothing, but the signal being handled stays blocked during the handler.
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kFatalSignals) {
    if (sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace platform::crash
