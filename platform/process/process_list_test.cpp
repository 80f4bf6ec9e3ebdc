/*
 * Tests the /proc reader two ways: ParseProcStat against hand-written stat lines, including
 * awkward names and lines that must be refused, and ListProcesses against this test process and a
 * sleep child it starts.
 */
#include "platform/process/process_list.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process/process.h"

namespace platform {
namespace {

TEST(ParseProcStat, NamesWithBlanksAndParentheses) {
  // The fields that follow the group, as in a real stat line; 987654 sits where the start time is
  // read, so every accepted case expects it.
  const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 20 0 1 0 987654 1000 100 18446744073709551615\n";
  struct Case {
    std::string line;
    bool ok;
    std::wstring name;
    char state;
    int parent;
    int group;
  };
  // The second case shows the name runs to the last ')' on the line. The last two cases are
  // refused: one has too few fields and one has a pid that is not a number.
  const Case cases[] = {
      {"123 (aria2c) S 1 123 123" + tail, true, L"aria2c", 'S', 1, 123},
      {"77 (a) (b c)) R 5 6 6" + tail, true, L"a) (b c)", 'R', 5, 6},
      {"9 () Z 2 3 3" + tail, true, L"", 'Z', 2, 3},
      {"9 (x) S 2 3" , false, L"", '?', 0, 0},          // cut short
      {"x (y) S 2 3 3" + tail, false, L"", '?', 0, 0},
  };
  for (const Case& c : cases) {
    ProcessEntry entry;
    ASSERT_EQ(ParseProcStat(c.line, entry), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.exeName, c.name);
    EXPECT_EQ(entry.state, c.state);
    EXPECT_EQ(entry.parentPid, c.parent);
    EXPECT_EQ(entry.groupId, c.group);
    EXPECT_EQ(entry.startTicks, 987654u);
  }
}

TEST(ListProcesses, ShowsUsAndOurChildByExecutableName) {
  Process child = Process::Start(L"Z:\\bin\\sleep 30");
  ASSERT_TRUE(child.IsValid());
  const std::vector<ProcessEntry> processes = ListProcesses();
  const auto find = [&processes](int pid) {
    return std::find_if(processes.begin(), processes.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
  };
  const auto self = find(getpid());
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->parentPid, getppid());
  EXPECT_EQ(self->exeName, L"platform_process_test");
  EXPECT_GT(self->startTicks, 0u);
  const auto sleeper = find(child.Id());
  ASSERT_NE(sleeper, processes.end());
  EXPECT_EQ(sleeper->parentPid, getpid());
  EXPECT_EQ(sleeper->exeName, L"sleep");
  // The command names Z:\bin\sleep, yet the executable's path is expected under /usr/bin.
  EXPECT_EQ(sleeper->exePath, "/usr/bin/sleep");
  kill(child.Id(), SIGKILL);
  ASSERT_EQ(child.Wait(20000), WaitResult::kSignaled);
}

}  // namespace
}  // namespace platform
