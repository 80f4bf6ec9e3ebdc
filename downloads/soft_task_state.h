#pragma once
// The state code stored in SoftTaskInfo::state and carried unchanged by the progress messages to the page.

#include <cstdint>

enum class SoftTaskState : int32_t {
  None = 0,         // not running: cancelled, nothing found after an install, another kind of file, or restored
  Downloading = 1,  // transfer running; progress is the whole percent
  Installing = 2,   // transfer finished, install step running
  Installed = 3,    // the check after the install found one of the task's registry paths
  Queued = 4,       // accepted and waiting for a worker, or handed to the engine
  Failed = 6,       // size query or transfer failed; the panel offers a retry
};
