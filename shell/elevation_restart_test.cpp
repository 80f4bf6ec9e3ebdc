/*
 * Runs the elevation step under the platform's test switches and checks its outcome and the
 * recorded relaunch call. The cases cover an administrator, a version below 6, a started relaunch
 * and a refused relaunch.
 */
#include "shell/elevation_restart.h"

#include <gtest/gtest.h>

#include "foundation/helpers/path_helpers.h"
#include "platform/process/elevation.h"
#include "platform/process/shell_execute.h"
#include "platform/sysinfo/windows_version.h"

namespace {

class ElevationRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetShellRecordingForTesting(true);
    // Drops any calls recorded before this test, so each case sees only its own.
    platform::TakeRecordedShellCalls();
  }
  void TearDown() override {
    // Puts back the defaults (elevated, not refused, default version), so later tests are not left
    // in a non-administrator state.
    platform::SetProcessElevatedForTesting(true);
    platform::SetElevationRefusedForTesting(false);
    platform::sysinfo::ResetWindowsVersionConfig();
    platform::SetShellRecordingForTesting(false);
  }
};

TEST_F(ElevationRestartTest, OnlyANonAdministratorOnANewerWindowsStartsItselfAgainElevated) {
  struct Case {
    bool elevated;
    std::uint32_t major;
    bool refused;
    ElevationOutcome outcome;
    bool restarts;
  };
  const Case cases[] = {
      {true, 10, false, ElevationOutcome::kMayGoOn, false},
      {false, 5, false, ElevationOutcome::kMayGoOn, false},
      {false, 6, false, ElevationOutcome::kRestartedElevated, true},
      {false, 10, true, ElevationOutcome::kRefused, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elevated << " " << c.major << " " << c.refused);
    platform::SetProcessElevatedForTesting(c.elevated);
    platform::SetElevationRefusedForTesting(c.refused);
    platform::sysinfo::WindowsVersionConfig version;
    version.major = c.major;
    platform::sysinfo::SetWindowsVersionConfig(version);
    // The quoted argument with a space must reach the relaunch unchanged, as the exact comparison
    // below shows.
    EXPECT_EQ(RunElevatedIfNeeded(L"-page=update \"x y\""), c.outcome);
    const std::vector<platform::ShellCall> calls = platform::TakeRecordedShellCalls();
    if (c.restarts) {
      EXPECT_EQ(calls, (std::vector<platform::ShellCall>{{L"runas", GetModuleFilePath(), L"-page=update \"x y\""}}));
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

}  // namespace
