#pragma once
// Elevation on Linux: nothing is ever elevated, and the program is treated as allowed to go on. Where Windows code
// asks "am I an administrator" the answer is configurable (default yes), and a "runas" start behaves as if the
// user accepted the prompt. Tests can turn either answer round to reach the Windows-only paths.

namespace platform {

// The administrators-group test.
bool IsProcessElevated();
void SetProcessElevatedForTesting(bool elevated);

// Whether the user refuses an elevation prompt: a refused "runas" start fails with ERROR_CANCELLED.
bool IsElevationRefused();
void SetElevationRefusedForTesting(bool refused);

}  // namespace platform
