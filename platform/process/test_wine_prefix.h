#pragma once
// A Wine prefix of its own for one test, made from the build's prefix ($VZ_BINARY_DIR/wine-prefix, made by
// scripts/setup.d/30-wine-prefix.sh) and set as the Windows root while it lives. Copying the whole prefix takes
// seconds (it holds some 700 MB of Windows system files) and making a new one with wineboot takes seven or more;
// this copies everything but C:\windows, whose files it hard-links (no test changes a Windows system file; new
// files there are the prefix's own), which takes milliseconds. Never the user's ~/.wine. The registry of the
// process reaches the prefix's running wine server (InstallWineHiveSync). On its end the prefix's wine server and
// programs are ended and the folder is removed.

#include <optional>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace vztest {

// Why Windows programs cannot run in tests here (Wine or the build's prefix missing); nullopt when they can.
std::optional<std::string> WineUnavailable();
// Why 32-bit Windows programs cannot run in tests here (the above, Wine's 32-bit side missing or refused by the
// kernel, or a build prefix without 32-bit system files); nullopt when they can.
std::optional<std::string> Wine32Unavailable();

class TestWinePrefix {
 public:
  TestWinePrefix();
  ~TestWinePrefix();
  TestWinePrefix(const TestWinePrefix&) = delete;
  TestWinePrefix& operator=(const TestWinePrefix&) = delete;

  // Empty when the prefix is ready; otherwise what went wrong.
  const std::string& problem() const { return problem_; }
  // Host path of a name inside the prefix ("drive_c/Program Files").
  std::string Host(std::string_view relative = {}) const { return dir_.Host(relative); }

 private:
  TempDir dir_;
  std::string problem_;
};

}  // namespace vztest
