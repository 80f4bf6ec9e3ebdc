/*
 * Runs small shell scripts through RunProcessAndWait under Windows-style program names and checks
 * what they receive and what the function reports. Each script is written into a TempDir, made
 * executable, and its output is read back through the host path.
 */
#include "foundation/helpers/process_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/last_error.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

// An installer stand-in: writes each argument on a line of its own into args.txt beside itself.
void WriteRecordingInstaller(const vztest::TempDir& dir) {
  // The arguments land in args.txt.tmp and are then renamed to args.txt, so the file appears only
  // once every line is written.
  vztest::WriteBytes(dir.Host("setup.exe"),
                     "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                     "mv \"$out.tmp\" \"$out\"\n");
  std::filesystem::permissions(dir.Host("setup.exe"), std::filesystem::perms::owner_all);
}

TEST(RunProcessAndWait, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  vztest::TempDir dir;
  WriteRecordingInstaller(dir);
  // Quotes, backslashes, ';', "$(...)" and backticks are split by the Windows rules. Each word
  // must arrive as written, and no file named pwned may appear, because nothing interprets the
  // command line.
  std::wstring arguments = L"/S \"C:\\Program Files\\x\" a;b \\\"q\\\" $(touch pwned) `id`";
  ASSERT_TRUE(RunProcessAndWait(dir.Windows("setup.exe"), arguments, 60000));
  EXPECT_EQ(vztest::ReadBytes(dir.Host("args.txt")).value_or("<none>"),
            "/S\nC:\\Program Files\\x\na;b\n\"q\"\n$(touch\npwned)\n`id`\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Host("pwned")));
}

TEST(RunProcessAndWait, ReportsTheStartNotTheWait) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("slow.exe"), "#!/bin/sh\nexec sleep 5\n");
  std::filesystem::permissions(dir.Host("slow.exe"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(RunProcessAndWait(dir.Windows("slow.exe"), L"", 50));  // the wait runs out; still a success
  EXPECT_TRUE(RunProcessAndWait(dir.Windows("slow.exe"), L"", 0));   // no wait at all

  EXPECT_FALSE(RunProcessAndWait(dir.Windows("missing.exe"), L"/S", 1000));
  // A failed start leaves the platform's last error set for the caller to read.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

}  // namespace
