#pragma once
// The environment is read by every thread without a lock (getenv), and adding a variable can move its whole table
// and free the old one: a thread in the middle of a lookup then reads freed memory and crashes. (Replacing a value or
// removing a variable changes the table in place and frees nothing a reader holds.) Test helpers add variables only
// while the process runs a single thread, and report a test failure otherwise.

#include <string_view>

namespace vztest {

// How many threads this process runs now; 0 when that cannot be read.
int ProcessThreadCount();

// Adds a test failure naming `variable`, about to be added, when threads other than the caller's run.
void ExpectNoOtherThreads(std::string_view variable);

}  // namespace vztest
