// Crashes on purpose after installing the crash filter for the given folder.
//   crash_test_child <exe folder> segv|abort|fpe|overflow|thread-overflow|handle-overflow
// "thread-overflow" overflows a thread that asks for its signal stack itself, "handle-overflow" a thread started
// through ThreadHandle, which must have one without asking.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/crash/crash_filter.h"
#include "platform/crash/stack_overflow.h"
#include "platform/thread/thread_handle.h"

namespace {

// Not null, so the undefined-behaviour checks of a sanitizer build let the fault itself happen.
volatile std::uintptr_t g_nowhere = 8;

using platform::crash::OverflowTheStack;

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
  if (how == "overflow") return OverflowTheStack();
  if (how == "thread-overflow") {
    std::thread worker([] {
      if (platform::crash::InstallCrashStackForCurrentThread()) OverflowTheStack();
    });
    worker.join();
  }
  if (how == "handle-overflow") {
    platform::ThreadHandle worker = platform::ThreadHandle::Create([] { OverflowTheStack(); });
    worker.Wait(platform::kInfinite);
  }
  return 0;
}
