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

// Up to `count` bytes; fewer at the end of input, on an error, or when no byte arrives for `idleTimeout`.
std::string ReadStandardInput(std::size_t count, std::chrono::milliseconds idleTimeout);

bool WriteStandardOutput(std::string_view bytes);

}  // namespace platform::ipc
