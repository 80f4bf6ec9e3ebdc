/*
 * Turns shell recording on, makes three calls and compares the recorded calls. The empty path must
 * add no entry, so only two calls are expected. Recording is turned off again at the end.
 */
#include "foundation/helpers/shell_helpers.h"

#include <gtest/gtest.h>

#include "platform/process/shell_execute.h"

namespace {

TEST(ShowFileInExplorer, AsksTheShellToSelectTheFileInItsFolder) {
  platform::SetShellRecordingForTesting(true);
  EXPECT_TRUE(ShowFileInExplorer(L"C:/x/y.exe"));
  EXPECT_TRUE(ShowFileInExplorer(L"D:\\下载\\a b.zip"));
  EXPECT_FALSE(ShowFileInExplorer(L""));
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", L"explorer.exe", L"/select, \"C:\\x\\y.exe\""},
                                              {L"open", L"explorer.exe", L"/select, \"D:\\下载\\a b.zip\""}}));
  platform::SetShellRecordingForTesting(false);
}

}  // namespace
