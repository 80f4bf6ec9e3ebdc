/*
 * Runs a helper program in two roles: "first" plays the running window and prints a line for each
 * thing it receives, while "second" hands its argument off and prints how that went. The tests
 * read those lines to check each route, two writers at once, writers and receivers that die
 * mid-transfer, stale area texts, and which cross-process messages the window refuses. With
 * "keep-gid", the first instance reports a gid announcement but the text stays in the area, so its
 * writer keeps waiting.
 */
#include "shell/instance_hand_off.h"

#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/shared_memory.h"
#include "foundation/messages/window_messages.h"

namespace {

using platform::ipc::SharedMemory;
using platform::ipc::TestChild;
using platform::ipc::TestProgramFolder;

class HandOffTest : public platform::ipc::RuntimeFolderTest {
 protected:
  static std::string Program() { return TestProgramFolder() + "/shell_test_instance"; }

  void StartFirst(TestChild& first, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"first"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_TRUE(first.Start(Program(), arguments));
    // Waiting for "ready" means the window exists before any second instance looks for it.
    ASSERT_EQ(first.ReadLine(), "ready");
  }

  // A second instance with `text`; its report line and exit code.
  std::pair<std::string, int> RunSecond(const std::string& text) {
    TestChild second;
    EXPECT_TRUE(second.Start(Program(), {"second", text}));
    std::string said = second.ReadLine().value_or("(nothing)");
    auto status = second.Wait();
    // -1 stands for a second instance that was killed or did not exit normally.
    return {said, status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1};
  }

  void ExpectHandedAs(TestChild& first, const std::string& text, const std::string& received) {
    EXPECT_EQ(RunSecond(text), std::make_pair(std::string("handed"), 0)) << text;
    // The running window is brought to the front on its own thread before the text reaches it.
    EXPECT_EQ(first.ReadLine(), "activated") << text;
    EXPECT_EQ(first.ReadLine(), received) << text;
  }
};

TEST_F(HandOffTest, EachKindOfTextReachesTheRunningInstanceByItsRoute) {
  TestChild first;
  StartFirst(first);
  // 300 characters after the host; the area holds at most 255 bytes of text, so the receiver gets
  // only the first 255.
  const std::string longLink = "https://x.example/" + std::string(300, 'a');
  struct Case { std::string text; std::string received; };
  // Quotes around a link or path are dropped, and so is the thunder link's trailing slash; page
  // commands arrive as two numbers, and gid texts pass through unchanged.
  const Case cases[] = {
      {"https://dl.example/setup.exe", "url https://dl.example/setup.exe"},
      {"magnet:?xt=urn:btih:0123456789abcdef", "url magnet:?xt=urn:btih:0123456789abcdef"},
      {"\"thunder://QUFodHRwOi8vYS5leGVaWg==/\"", "url thunder://QUFodHRwOi8vYS5leGVaWg=="},
      {"\"/home/u/下载/电影.torrent\"", "url /home/u/下载/电影.torrent"},
      {longLink, "url " + longLink.substr(0, 255)},
      {" 1 -page=update -download=123", "command 2 123"},
      {" 1 -page=popad", "command 4 0"},
      {"2fb9a1c3d4e5f607", "gid 2fb9a1c3d4e5f607"},
      // The engine's completion hook for a finished file that happens to be a torrent.
      {"2fb9a1c3d4e5f607 1 \"/home/u/下载/电影.torrent\"", "gid 2fb9a1c3d4e5f607 1 \"/home/u/下载/电影.torrent\""},
  };
  // Each case reads both receiver lines before the next one starts, so lines of different cases
  // never mix.
  for (const Case& c : cases) ExpectHandedAs(first, c.text, c.received);
}

TEST_F(HandOffTest, TwoSecondInstancesAtOnceBothArrive) {
  TestChild first;
  StartFirst(first);
  TestChild a, b;
  ASSERT_TRUE(a.Start(Program(), {"second", "aaaaaaaaaaaaaaa1"}));
  ASSERT_TRUE(b.Start(Program(), {"second", "bbbbbbbbbbbbbbb2"}));
  EXPECT_EQ(a.ReadLine(), "handed");
  EXPECT_EQ(b.ReadLine(), "handed");
  std::multiset<std::string> received;
  // The two writers reach the lock in no fixed order, so the four lines are compared as a
  // multiset.
  for (int line = 0; line < 4; ++line) received.insert(first.ReadLine().value_or(""));
  EXPECT_EQ(received,
            (std::multiset<std::string>{"activated", "activated", "gid aaaaaaaaaaaaaaa1", "gid bbbbbbbbbbbbbbb2"}));
}

TEST_F(HandOffTest, ASecondInstanceStopsWaitingWhenTheWindowGoes) {
  TestChild first;
  StartFirst(first, {"keep-gid"});
  TestChild second;
  ASSERT_TRUE(second.Start(Program(), {"second", "never-taken-gid"}));
  ASSERT_EQ(first.ReadLine(), "activated");
  ASSERT_EQ(first.ReadLine(), "gid announced");
  // The text was announced but never taken, so the writer is still waiting; only the window
  // closing lets it report "handed".
  first.WriteLine("close");
  EXPECT_EQ(first.ReadLine(), "closed");
  EXPECT_EQ(second.ReadLine(), "handed");
  EXPECT_TRUE(second.Wait().has_value());
}

// A second instance killed while it waits for its text to be taken held the area's lock: the lock dies with it.
TEST_F(HandOffTest, AWriterKilledMidTransferDoesNotBlockTheNextOne) {
  TestChild first;
  StartFirst(first, {"keep-gid"});
  {
    TestChild killed;
    ASSERT_TRUE(killed.Start(Program(), {"second", "gid-of-the-killed"}));
    ASSERT_EQ(first.ReadLine(), "activated");
    ASSERT_EQ(first.ReadLine(), "gid announced");
    // Killed while holding the lock and waiting for its text to be taken.
    killed.Kill();
    ASSERT_TRUE(killed.Wait().has_value());
  }
  TestChild next;
  ASSERT_TRUE(next.Start(Program(), {"second", "gid-of-the-next"}));
  EXPECT_EQ(first.ReadLine(), "activated");
  EXPECT_EQ(first.ReadLine(), "gid announced");
  // The next writer got the lock and replaced the dead writer's text in the area.
  SharedMemory area;
  ASSERT_TRUE(area.Open(kGidSharedMemory));
  EXPECT_EQ(area.ReadText(), "gid-of-the-next");
  first.WriteLine("close");
  EXPECT_EQ(first.ReadLine(), "closed");
  EXPECT_EQ(next.ReadLine(), "handed");
}

TEST_F(HandOffTest, ACrashedFirstInstanceLeavesNothingThatBlocks) {
  {
    TestChild crashed;
    StartFirst(crashed);
    crashed.Kill();
    ASSERT_TRUE(crashed.Wait().has_value());
  }
  // A second instance killed mid-transfer left its text behind.
  SharedMemory leftover;
  ASSERT_TRUE(leftover.Create(kUrlSharedMemory));
  leftover.WriteText("https://stale.example/");

  // No window runs yet, so the second instance reports "none" with exit code 3.
  EXPECT_EQ(RunSecond("https://new.example/"), std::make_pair(std::string("none"), 3));
  TestChild first;
  StartFirst(first);
  // Starting the first instance emptied the text left in the area.
  EXPECT_TRUE(leftover.IsEmpty());
  ExpectHandedAs(first, "https://new.example/", "url https://new.example/");
}

TEST_F(HandOffTest, AStaleTextFoundUnderTheLockIsReplaced) {
  TestChild first;
  StartFirst(first);
  SharedMemory leftover;
  ASSERT_TRUE(leftover.Create(kGidSharedMemory));
  leftover.WriteText("left-by-a-dead-writer");
  // The receiver must get the fresh text, not the one already in the area.
  ExpectHandedAs(first, "fresh0000000000a", "gid fresh0000000000a");
}

TEST_F(HandOffTest, PostedTextsReachOpenWindowsOnly) {
  TestChild first;
  StartFirst(first);
  platform::ipc::RemoteWindow window = FindRunningMainWindow();
  ASSERT_FALSE(window.IsNull());
  EXPECT_EQ(first.ReadLine(), "activated");
  EXPECT_TRUE(platform::ipc::PostRemoteMessage(window, WM_USER, 0, 0, std::wstring(L"页面 1")));
  // A text posted along with the message arrives with it.
  EXPECT_EQ(first.ReadLine(), "text 页面 1");
  first.WriteLine("close");
  EXPECT_EQ(first.ReadLine(), "closed");
  // Once the window is closed, posting fails, sending returns 0 and a second instance finds no
  // window.
  EXPECT_FALSE(platform::ipc::PostRemoteMessage(window, WM_USER, 0, 0, std::wstring(L"lost")));
  EXPECT_EQ(platform::ipc::SendRemoteMessage(window, WM_ZEDAROV_SHARED_MEMORY, 1, 0), 0);
  EXPECT_EQ(RunSecond("https://late.example/"), std::make_pair(std::string("none"), 3));
}

// Messages whose wParam is an address inside the receiver must never arrive with a number from another process,
// and a text from another process must never arrive as the address in a message that takes a number.
TEST_F(HandOffTest, OnlyTheHandOffMessagesCrossProcesses) {
  TestChild first;
  StartFirst(first);
  platform::ipc::RemoteWindow window = FindRunningMainWindow();
  ASSERT_FALSE(window.IsNull());
  EXPECT_EQ(first.ReadLine(), "activated");
  struct Post { UINT message; WPARAM wParam; std::optional<std::wstring> text; };
  const Post refusedPosts[] = {
      {WM_ZEDAROV_DOWNLOAD_PROGRESS, 0x1234, std::nullopt},
      {WM_ZEDAROV_SEARCH_RESULT, 0x1234, std::nullopt},
      {WM_ZEDAROV_QUESTION_LIST, 0x1234, std::nullopt},
      {WM_ZEDAROV_SHARED_MEMORY, 1, std::nullopt},                  // sent only
      {WM_ZEDAROV_REMOTE_COMMAND, 1, L"-page=update"},              // a number message with a text
      {WM_ZEDAROV_DOWNLOAD_PROGRESS, 0, L"{\"progress\":100}"},    // a text message of this process only
      {WM_USER, 0x1234, std::nullopt},                              // this window's text message without its text
  };
  // Every one of these posts must be refused.
  for (const Post& post : refusedPosts) {
    EXPECT_FALSE(platform::ipc::PostRemoteMessage(window, post.message, post.wParam, 5, post.text)) << post.message;
  }
  for (UINT pointerCarrying : {WM_ZEDAROV_UNINSTALL_ENTRY, WM_ZEDAROV_SET_SEARCH_TEXT, WM_ZEDAROV_QUESTION_TOGGLED}) {
    // Messages carrying an address are answered with 0 when they come from another process.
    EXPECT_EQ(platform::ipc::SendRemoteMessage(window, pointerCarrying, 0x1234, 0), 0) << pointerCarrying;
  }
  // The receiver prints each message it gets, so this being the first line after "activated" shows
  // that no refused message got through.
  EXPECT_TRUE(platform::ipc::PostRemoteMessage(window, WM_ZEDAROV_REMOTE_COMMAND, 1, 5));
  EXPECT_EQ(first.ReadLine(), "command 1 5");  // and nothing before it
}

TEST_F(HandOffTest, TakingATextEmptiesTheArea) {
  // No area exists yet, so there is nothing to read.
  EXPECT_EQ(TakeHandOffText(kGidSharedMemory), L"");
  ClearStaleHandOffTexts();
  EXPECT_FALSE(SharedMemory().Open(kGidSharedMemory));  // clearing never creates
  SharedMemory area;
  ASSERT_TRUE(area.Create(kUrlSharedMemory));
  area.WriteText("https://x/\xcf\xc2\xd4\xd8");  // "下载" in the ANSI code page
  // The ANSI bytes are widened when read.
  EXPECT_EQ(TakeHandOffText(kUrlSharedMemory), L"https://x/下载");
  EXPECT_TRUE(area.IsEmpty());
}

}  // namespace
