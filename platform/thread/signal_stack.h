#pragma once
// An alternate signal stack for the calling thread. A thread that overflows its own stack has no room left for a
// signal handler: without a stack of its own for handlers, the fatal signal ends the process before the crash
// filter can write its dump. Every thread the platform or the kit starts calls this first; a thread started
// anywhere else may call it too. The stack is released, and whatever alternate stack the thread had before is put
// back, when the thread ends.

namespace platform {

// True once the calling thread has one (a second call changes nothing); false when the system refused it.
bool InstallSignalStackForCurrentThread();

}  // namespace platform
