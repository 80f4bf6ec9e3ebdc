// Crashes on purpose after installing the crash filter for the given folder.
//   crash_test_child <exe folder> segv|abort|fpe|overflow|thread-overflow

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/crash/crash_filter.h"

namespace {

// Not null, so the undefined-behaviour checks of a sanitizer build let the fault itself happen.
volatile std::uintptr_t g_nowhere = 8;

volatile bool g_keepGoing = true;

int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return g_keepGoing ? Recurse(depth + 1) + frame[0] : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  dup2(STDOUT_FILENO, STDERR_FILENO);
  if (!platform::crash::InstallCrashFilter(argv[1])) return 1;
  std::puts("installed");
  std::fflush(stdout);
  const std::string how = argv[2];
  if (how == "segv") *reinterpret_cast<volatile int*>(g_nowhere) = 1;
  if (how == "abort") std::abort();
  if (how == "fpe") raise(SIGFPE);
  if (how == "overflow") return Recurse(0);
  if (how == "thread-overflow") {
    std::thread worker([] {
      if (platform::crash::InstallCrashStackForCurrentThread()) Recurse(0);
    });
    worker.join();
  }
  return 0;
}
