#include "platform/process/shell_execute.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/fs/last_error.h"
#include "platform/process/elevation.h"
#include "platform/text/text.h"
#include "platform/thread/sleep.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"
#include "testing/eventually.h"

namespace platform {
namespace {

// Bound handed to the waits on started programs, so a hung child fails the test instead of
// blocking it.
constexpr std::uint32_t kOpenBound = 20000;

// The shebang and owner_all make the script executable, which is what makes ShellExecute treat it
// as a program file rather than a document.
void WriteExecutable(const std::string& hostPath, const std::string& body) {
  vztest::WriteBytes(hostPath, "#!/bin/sh\n" + body);
  std::filesystem::permissions(hostPath, std::filesystem::perms::owner_all);
}

// A missing file reads as empty.
std::string ReadOr(const std::string& hostPath) { return vztest::ReadBytes(hostPath).value_or(""); }

// Counts newline-terminated lines, so a log the opener has not created yet counts as 0.
std::size_t LineCount(const std::string& hostPath) {
  const std::string content = ReadOr(hostPath);
  return static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
}

// A folder with a document, a program and a stand-in opener that logs what it is asked to open.
class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.Host("a b"));
    vztest::WriteBytes(dir_.Host("a b/readme.txt"), "text");
    // Writes $PWD and then each argument on its own line, replacing the file, and exits 4 so the
    // exit code can be checked through Process.
    WriteExecutable(dir_.Host("a b/setup.exe"), "printf '%s\\n' \"$PWD\" \"$@\" > \"" + dir_.Host("args") +
                                                    "\"\nexit 4\n");
    // Appends with >> so that several detached opener runs each add one line.
    WriteExecutable(dir_.Host("opener"), "printf '%s\\n' \"$1\" >> \"" + dir_.Host("opened") + "\"\n");
    SetShellOpenerForTesting(dir_.Host("opener"));
  }
  void TearDown() override {
    SetShellOpenerForTesting("");
    SetShellRecordingForTesting(false);
    SetElevationRefusedForTesting(false);
    unsetenv("VZ_SHELL_RECORD");
  }
  std::wstring Win(std::string_view relative) const { return dir_.Windows(relative); }

  vztest::TempDir dir_;
};

TEST_F(ShellExecuteTest, DecisionsAndResults) {
  SetShellRecordingForTesting(true);
  struct Case {
    std::wstring verb;
    std::wstring file;
    std::wstring parameters;
    std::intptr_t result;  // 42 stands for "above 32"
  };
  // "print" is no supported verb, so it gets SE_ERR_NOASSOC even for an existing document; an
  // empty file name counts as missing.
  const Case cases[] = {
      {L"open", L"https://example.com/a?b=1&c", L"", 42},
      {L"OPEN", L"HTTP://example.com/", L"", 42},
      {L"open", L"file:///etc/passwd", L"", SE_ERR_NOASSOC},
      {L"open", L"javascript:alert(1)", L"", SE_ERR_NOASSOC},
      {L"open", L"ms-settings:network", L"", SE_ERR_NOASSOC},
      {L"open", Win("a b"), L"", 42},
      {L"open", Win("a b/readme.txt"), L"", 42},
      {L"open", Win("a b/missing.txt"), L"", SE_ERR_FNF},
      {L"open", L"", L"", SE_ERR_FNF},
      {L"print", Win("a b/readme.txt"), L"", SE_ERR_NOASSOC},
      {L"", Win("a b/setup.exe"), L"/S", 42},
      {L"runas", Win("a b/setup.exe"), L"/S", 42},
      {L"open", L"explorer.exe", L"/select, \"" + Win("a b/readme.txt") + L"\"", 42},
      {L"open", L"C:\\Windows\\Explorer.EXE", L"/select, \"C:\\nowhere\\x.txt\"", 42},
  };
  std::vector<ShellCall> expected;
  for (const Case& c : cases) {
    // Recording is on, so each result is what the call would give, yet nothing starts.
    EXPECT_EQ(ShellExecute(c.verb, c.file, c.parameters, L"", SW_SHOWNORMAL), c.result) << c.file;
    expected.push_back({c.verb, c.file, c.parameters});
  }
  // Calls are recorded as given, including "OPEN" and the empty verb; the second take shows the
  // record was emptied.
  EXPECT_EQ(TakeRecordedShellCalls(), expected);
  EXPECT_TRUE(TakeRecordedShellCalls().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("opened")));  // recording starts nothing
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("args")));
}

TEST_F(ShellExecuteTest, OpenerGetsUrlsFoldersAndDocuments) {
  ASSERT_GT(ShellExecute(L"open", L"https://example.com/x y", L"", L"", SW_SHOWNORMAL), 32);
  ASSERT_GT(ShellExecute(L"open", Win("a b"), L"", L"", SW_SHOWNORMAL), 32);
  ASSERT_GT(ShellExecute(L"open", Win("a b/readme.txt"), L"", L"", SW_SHOWNORMAL), 32);
  // /select opens the folder holding the document, so this logs dir "a b" a second time: four
  // lines, three distinct.
  ASSERT_GT(ShellExecute(L"open", L"explorer.exe", L"/select, \"" + Win("a b\\readme.txt") + L"\"", L"",
                         SW_SHOWNORMAL),
            32);
  // The opener runs detached: each call appends its line when it gets round to it.
  ASSERT_TRUE(vztest::Eventually([&] { return LineCount(dir_.Host("opened")) >= 4; }));
  const std::string opened = ReadOr(dir_.Host("opened"));
  for (const std::string& line : {std::string("https://example.com/x y\n"), dir_.Host("a b") + "\n",
                                  dir_.Host("a b/readme.txt") + "\n"}) {
    EXPECT_NE(opened.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(LineCount(dir_.Host("opened")), 4u);

  // A missing opener cannot be started, which turns into SE_ERR_NOASSOC.
  SetShellOpenerForTesting(dir_.Host("no-such-opener"));
  EXPECT_EQ(ShellExecute(L"open", Win("a b"), L"", L"", SW_SHOWNORMAL), SE_ERR_NOASSOC);
}

TEST_F(ShellExecuteTest, ProgramsStartWithSplitParametersAndGiveTheirProcess) {
  struct Case {
    std::wstring verb;
    std::wstring file;
    std::wstring folder;
  };
  const Case cases[] = {
      {L"", Win("a b/setup.exe"), L""},
      {L"runas", Win("a b/setup.exe"), L""},   // never elevates: starts as "open" would
      {L"open", L"setup.exe", Win("a b")},     // a relative name is looked for in the folder
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.Host("args"));
    Process process;
    // Split by Windows rules this is two arguments, "/S" and "/D=C:\Program Files\x": the quotes
    // go, the inner space stays.
    ASSERT_GT(ShellExecuteEx(c.verb, c.file, L"/S \"/D=C:\\Program Files\\x\"", c.folder, SW_SHOW, process), 32)
        << c.file;
    ASSERT_TRUE(process.IsValid());
    // The program runs in a process group of its own, so the wait covers the group.
    ASSERT_EQ(process.WaitWithGroup(kOpenBound), WaitResult::kSignaled);
    EXPECT_EQ(process.ExitCode(), 4u);
    // With no folder, the program inherits the test's working directory.
    const std::string pwd = c.folder.empty() ? std::filesystem::current_path().string() : dir_.Host("a b");
    EXPECT_EQ(ReadOr(dir_.Host("args")), pwd + "\n/S\n/D=C:\\Program Files\\x\n") << c.file;
  }
  Process none;
  EXPECT_GT(ShellExecuteEx(L"open", Win("a b"), L"", L"", SW_SHOW, none), 32);
  EXPECT_FALSE(none.IsValid());  // handed to the opener: no process of ours to wait for
  // Let the detached opener finish writing before the folder goes away.
  EXPECT_TRUE(vztest::Eventually([&] { return LineCount(dir_.Host("opened")) >= 1; }));
}

TEST_F(ShellExecuteTest, RefusedElevationFailsWithCancelled) {
  SetElevationRefusedForTesting(true);
  Process process;
  // Cleared first so the check proves the call itself set ERROR_CANCELLED.
  SetLastError(0);
  EXPECT_EQ(ShellExecuteEx(L"runas", Win("a b/setup.exe"), L"", L"", SW_SHOWNORMAL, process), SE_ERR_ACCESSDENIED);
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  EXPECT_FALSE(process.IsValid());
  // Refusal affects only "runas"; the wait keeps the child from outliving the temporary folder.
  EXPECT_GT(ShellExecuteEx(L"open", Win("a b/setup.exe"), L"", L"", SW_SHOWNORMAL, process), 32);
  process.Wait(kOpenBound);
}

TEST_F(ShellExecuteTest, EnvironmentRecordingAppendsOneLinePerCallAndStartsNothing) {
  // The final 1 overwrites any VZ_SHELL_RECORD already set.
  setenv("VZ_SHELL_RECORD", dir_.Host("record.txt").c_str(), 1);
  Process process;
  EXPECT_GT(ShellExecuteEx(L"open", Win("a b/setup.exe"), L"/S", L"", SW_SHOW, process), 32);
  EXPECT_FALSE(process.IsValid());
  // The tab in the parameters is recorded as a space, keeping three tab-separated fields, and the
  // non-ASCII name is written as UTF-8.
  EXPECT_GT(ShellExecute(L"open", L"explorer.exe", L"/select, \"C:\\a\tb\\中.txt\"", L"", SW_SHOWNORMAL), 32);
  EXPECT_EQ(ReadOr(dir_.Host("record.txt")),
            "open\t" + text::WideToUtf8(Win("a b/setup.exe")) + "\t/S\n"
            "open\texplorer.exe\t/select, \"C:\\a b\\\xE4\xB8\xAD.txt\"\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("args")));
}

TEST(Elevation, TreatedAsAllowedUnlessATestSaysOtherwise) {
  // Elevation state is process-wide, so it is put back to true at the end.
  EXPECT_TRUE(IsProcessElevated());
  EXPECT_FALSE(IsElevationRefused());
  SetProcessElevatedForTesting(false);
  EXPECT_FALSE(IsProcessElevated());
  SetProcessElevatedForTesting(true);
}

}  // namespace
}  // namespace platform
