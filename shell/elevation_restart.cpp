/*
 * Goes on when the process is already elevated or the version is known to be below 6. Otherwise it
 * relaunches this executable with "runas" and the same command line. An unknown version also
 * relaunches, and a result above 32 counts as started.
 */
#include "shell/elevation_restart.h"

#include "foundation/helpers/path_helpers.h"
#include "platform/process/elevation.h"
#include "platform/process/shell_execute.h"
#include "platform/sysinfo/windows_version.h"

ElevationOutcome RunElevatedIfNeeded(std::wstring_view commandLine) {
  if (platform::IsProcessElevated()) return ElevationOutcome::kMayGoOn;
  const auto version = platform::sysinfo::GetVersionEx(platform::sysinfo::VersionRecord::Extended);
  if (version && version->major < 6) return ElevationOutcome::kMayGoOn;
  platform::Process elevated;
  const std::intptr_t result = platform::ShellExecuteEx(L"runas", GetModuleFilePath(), commandLine, L"",
                                                        platform::SW_SHOWNORMAL, elevated);
  return result > 32 ? ElevationOutcome::kRestartedElevated : ElevationOutcome::kRefused;
}
