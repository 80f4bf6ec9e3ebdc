#pragma once
// The runtime folder (sockets, hand-off areas, lock files) of a test program whose fixtures start threads: windows,
// the browser runtime, servers, the program's workers. It is a private temporary folder named in VZ_RUNTIME_DIR the
// first time it is asked for, and removed at the process's end. Ask for it first thing in the suite's start, before
// the fixture starts any thread (process_threads.h); the toolkit's libraries may run a short-lived thread of their
// own from before main, which cannot be helped. A fixture empties it before each test, so every test meets only its
// own hand-off areas and endpoints.

#include <string>

namespace vztest {

class ProcessRuntimeDir {
 public:
  // Host path of the folder, made and named in the environment on the first call.
  static const std::string& Path();
  // Removes everything an earlier test left in the folder.
  static void Empty();
};

}  // namespace vztest
