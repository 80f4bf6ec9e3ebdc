#pragma once
// Raw, binary access to the process's standard input and output, for the native-messaging frames. Nothing
// here buffers: the bytes leave in the order and form given.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ipc {

// True when standard input is a terminal: nobody will send a framed message there, so nobody reads it.
bool StandardInputIsTerminal();

// True once standard input has a byte or its end to give; false when it stays silent until `deadline`.
bool WaitForStandardInput(std::chrono::steady_clock::time_point deadline);

struct StandardInputRead {
  std::string bytes;
  bool timedOut = false;  // `deadline` passed before all bytes or the end of input came
};

// Up to `count` bytes; fewer at the end of input, on an error, or when `deadline` passes. A writer that keeps
// sending slowly cannot stretch the read past the deadline.
StandardInputRead ReadStandardInput(std::size_t count, std::chrono::steady_clock::time_point deadline);

bool WriteStandardOutput(std::string_view bytes);

}  // namespace platform::ipc
