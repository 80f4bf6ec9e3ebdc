#pragma once
// The start-up's elevation step. A process that is not an administrator on a Windows version from 6 on starts
// itself again with the "runas" verb and ends; on this platform the administrator test says yes unless a test says
// otherwise, so the program goes on.

#include <string_view>

enum class ElevationOutcome {
  kMayGoOn,            // an administrator, or a Windows older than 6
  kRestartedElevated,  // the elevated copy was started: this process ends at once with code 0
  kRefused,            // the start failed or the user refused it: the start-up ends
};

ElevationOutcome RunElevatedIfNeeded(std::wstring_view commandLine);
