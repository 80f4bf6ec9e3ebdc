// Installs the crash filter for the given folder, then overflows the stack of a FrameworkThread from a task on
// its loop. The filter must still write its dump: the thread was given a signal stack when it started.
//   framework_thread_crash_child <exe folder>

#include <unistd.h>

#include <cstdio>

#include "kit/nbase/framework_thread.h"
#include "kit/nbase/message_loop.h"
#include "platform/crash/crash_filter.h"
#include "platform/crash/stack_overflow.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  dup2(STDOUT_FILENO, STDERR_FILENO);
  if (!platform::crash::InstallCrashFilter(argv[1])) return 1;
  std::puts("installed");
  std::fflush(stdout);
  nbase::FrameworkThread worker("Overflowing");
  if (!worker.Start()) return 3;
  worker.WaitUntilStarted();
  nbase::MessageLoop* loop = worker.message_loop();
  if (loop == nullptr || !loop->PostTask([] { platform::crash::OverflowTheStack(); })) return 4;
  for (;;) pause();
}
