/*
 * Tests drive the remote-window calls against a separate helper process, ipc_test_peer, started in
 * its "window" mode with a class and caption. The peer prints "ready" once its endpoint serves,
 * then echoes each call it receives as a line on its standard output. It takes commands such as
 * "close" or "stall" on its standard input and answers "done <command>". Each test checks both the
 * call's return value and the peer's echo, and one test serves an endpoint inside the test process
 * itself.
 */
#include "platform/ipc/remote_window.h"

#include <signal.h>

#include <thread>

#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/window_endpoint.h"

namespace platform::ipc {
namespace {

using namespace std::chrono_literals;

// The peer gets these as UTF-8 arguments while FindMainWindow repeats them as wide literals, so
// the two must change together.
constexpr char kClass[] = "DovuVoziduz";
constexpr char kCaption[] = "澄川软件管家";

class RemoteWindowTest : public RuntimeFolderTest {
 protected:
  // Extra arguments follow class and caption, as "hang-on-send" below; waiting for "ready" keeps a
  // lookup from racing the start of the peer's endpoint.
  void StartPeer(TestChild& peer, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"window", kClass, kCaption};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_TRUE(peer.Start(TestProgramFolder() + "/ipc_test_peer", arguments));
    ASSERT_EQ(peer.ReadLine(), "ready");
  }
  RemoteWindow FindMainWindow() { return FindRemoteWindow(L"DovuVoziduz", L"澄川软件管家"); }
};

TEST_F(RemoteWindowTest, FindsAWindowOfAnotherProcessByClassAndCaption) {
  TestChild peer;
  StartPeer(peer);
  RemoteWindow found = FindMainWindow();
  EXPECT_EQ(found.processId, peer.Pid());
  // 42 is the handle the peer reports for its one window.
  EXPECT_EQ(found.handle, 42u);
  EXPECT_FALSE(FindRemoteWindow(L"DovuVoziduz", std::nullopt).IsNull());
  EXPECT_EQ(FindRemoteWindow(L"DOVUVOZIDUZ", L"澄川软件管家").handle, 42u);  // any case, as within the process
  EXPECT_TRUE(FindRemoteWindow(L"DovuVoziduz", L"别的标题").IsNull());
  EXPECT_TRUE(FindRemoteWindow(L"Download", std::nullopt).IsNull());
}

TEST_F(RemoteWindowTest, PostsSendsAndActivatesInOrder) {
  TestChild peer;
  StartPeer(peer);
  RemoteWindow window = FindMainWindow();
  EXPECT_TRUE(ActivateRemoteWindow(window));
  EXPECT_TRUE(PostRemoteMessage(window, 0x477, 2, -123));
  EXPECT_TRUE(PostRemoteMessage(window, 0x464, 0, 0, std::wstring(L"下载 ok")));
  // 10 is the value the peer's handler returns for this send.
  EXPECT_EQ(SendRemoteMessage(window, 0x480, 1, 0), 10);
  // Posts return before the peer handles them, yet the echo lines show all four calls arrived in
  // call order; the peer prints message numbers in decimal, so 0x477 shows as 1143, and "-" stands
  // for a post without text.
  EXPECT_EQ(peer.ReadLine(), "activate");
  EXPECT_EQ(peer.ReadLine(), "post 1143 2 -123 -");
  EXPECT_EQ(peer.ReadLine(), "post 1124 0 0 下载 ok");
  EXPECT_EQ(peer.ReadLine(), "send 1152 1 0");
}

TEST_F(RemoteWindowTest, AClosedWindowRefusesPostsAndSendsGiveZero) {
  TestChild peer;
  StartPeer(peer);
  RemoteWindow window = FindMainWindow();
  // Only the window closes; the process and its endpoint stay alive, so the failures below come
  // from the peer's answer, not from a dead socket.
  peer.WriteLine("close");
  ASSERT_EQ(peer.ReadLine(), "done close");
  EXPECT_FALSE(IsRemoteWindow(window));
  EXPECT_FALSE(PostRemoteMessage(window, 0x477, 1, 0, std::wstring(L"lost")));
  EXPECT_EQ(SendRemoteMessage(window, 0x480, 2, 0), 0);
  EXPECT_TRUE(FindMainWindow().IsNull());
}

// A receiver that is slow to answer is not taken for a gone one; a closed window or a dead process is.
TEST_F(RemoteWindowTest, OnlyADefiniteAnswerMakesAWindowGone) {
  TestChild peer;
  StartPeer(peer);
  RemoteWindow window = FindMainWindow();
  // The peer acknowledges each command with "done " and the command, so the lambda returns true
  // only once the peer has acted.
  auto command = [&peer](const std::string& line) {
    peer.WriteLine(line);
    return peer.ReadLine() == "done " + line;
  };
  EXPECT_EQ(QueryRemoteWindow(window), RemoteWindowState::kOpen);
  ASSERT_TRUE(command("stall"));
  // While stalled the peer does not answer within the 200 ms limit, and a silent receiver must
  // yield kUnknown, not kGone.
  EXPECT_EQ(QueryRemoteWindow(window, 200ms), RemoteWindowState::kUnknown);
  ASSERT_TRUE(command("resume"));
  ASSERT_TRUE(command("close"));
  // A definite answer from a live process: the window is closed.
  EXPECT_EQ(QueryRemoteWindow(window), RemoteWindowState::kGone);
  peer.Kill();
  // Waiting reaps the killed peer, so its endpoint can no longer answer at all.
  ASSERT_TRUE(peer.Wait().has_value());
  EXPECT_EQ(QueryRemoteWindow(window), RemoteWindowState::kGone);
  // A null window, with handle 0, counts as gone without asking any process.
  EXPECT_EQ(QueryRemoteWindow(RemoteWindow{}), RemoteWindowState::kGone);
}

TEST_F(RemoteWindowTest, ADeadProcessIsIgnoredAndItsSocketRemoved) {
  TestChild peer;
  StartPeer(peer);
  RemoteWindow window = FindMainWindow();
  // The peer's endpoint socket, named after its process id.
  const std::string socketPath = runtime_ + "/wnd-" + std::to_string(peer.Pid()) + ".sock";
  ASSERT_TRUE(std::filesystem::exists(socketPath));
  peer.Kill();
  ASSERT_TRUE(peer.Wait().has_value());
  EXPECT_TRUE(std::filesystem::exists(socketPath));  // a crash leaves it behind

  // The lookup meets the dead peer's socket, skips that process and deletes the file.
  EXPECT_TRUE(FindMainWindow().IsNull());
  EXPECT_FALSE(std::filesystem::exists(socketPath));
  EXPECT_FALSE(PostRemoteMessage(window, 0x477, 1, 0));
  EXPECT_EQ(SendRemoteMessage(window, 0x480, 1, 0), 0);
}

TEST_F(RemoteWindowTest, ASendReturnsZeroWhenTheOwnerDiesInTheHandler) {
  TestChild peer;
  StartPeer(peer, {"hang-on-send"});
  RemoteWindow window = FindMainWindow();
  bool killed = false;
  std::thread killer([&] {
    // In hang-on-send mode the peer echoes the send and never answers it; the thread kills the
    // peer only after seeing that line, so the death falls inside the handler, and killed records
    // that the expected line came.
    killed = peer.ReadLine() == "send 1152 2 0";
    if (killed) peer.Kill();
  });
  // Bounded only so that a fault fails the test instead of hanging it; the death answers long before.
  EXPECT_EQ(SendRemoteMessage(window, 0x480, 2, 0, std::chrono::seconds(60)), 0);
  killer.join();
  EXPECT_TRUE(killed);
}

// Within one process the endpoint serves the same way; the default scope leaves the caller's own windows to
// its window kit.
class OneWindow : public WindowEndpointDelegate {
 public:
  // One top-level window, handle 7, with the class and caption the test looks up.
  std::vector<WindowInfo> TopLevelWindows() override { return {{7, L"Hotword", L"热词"}}; }
  bool PostToWindow(std::uint64_t, unsigned, std::uint64_t, std::int64_t, const std::optional<std::wstring>&) override {
    return true;
  }
  // Echoing lParam lets the test see a negative value cross the endpoint unchanged.
  std::int64_t SendToWindow(std::uint64_t, unsigned, std::uint64_t, std::int64_t lParam) override { return lParam; }
  bool Activate(std::uint64_t) override { return true; }
  bool IsWindow(std::uint64_t handle) override { return handle == 7; }
};

// The endpoint serves the test process's own windows: the default scope skips them, kAllProcesses
// finds them, and after Stop the handle is no longer a window.
TEST_F(RemoteWindowTest, OwnProcessIsSkippedUnlessAsked) {
  WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Start(std::make_shared<OneWindow>()));
  EXPECT_TRUE(FindRemoteWindow(L"Hotword", L"热词").IsNull());
  RemoteWindow own = FindRemoteWindow(L"Hotword", L"热词", ProcessScope::kAllProcesses);
  EXPECT_EQ(own.handle, 7u);
  EXPECT_EQ(SendRemoteMessage(own, 1, 0, -5), -5);
  endpoint.Stop();
  EXPECT_FALSE(IsRemoteWindow(own));
}

}  // namespace
}  // namespace platform::ipc
