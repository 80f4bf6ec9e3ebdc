/*
 * Counts threads as the entries of /proc/self/task, one per thread on Linux; ExpectNoOtherThreads
 * reports a nonfatal failure when that count exceeds the caller alone.
 */
#include "testing/process_threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace vztest {

int ProcessThreadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  // An unreadable list gives 0, which the check below treats as no other thread.
  return error ? 0 : count;
}

void ExpectNoOtherThreads(std::string_view variable) {
  const int threads = ProcessThreadCount();
  if (threads > 1) {
    ADD_FAILURE() << "the environment variable " << variable << " was added while " << threads - 1
                  << " other thread(s) ran, any of which may be reading the environment at that moment: add it "
                     "before the first thread starts";
  }
}

}  // namespace vztest
