#pragma once
// Starting another program.

#include <cstdint>
#include <string>

// Starts "\"<program>\" <arguments>" (split by the Windows rules, never by a shell) and, when waitMs is not 0,
// waits at most that long for it. True when the start succeeded; neither the wait's outcome nor the exit code is
// reported. A program still running after the wait goes on and is reaped when it ends.
bool RunProcessAndWait(const std::wstring& programPath, const std::wstring& arguments, std::uint32_t waitMs);
