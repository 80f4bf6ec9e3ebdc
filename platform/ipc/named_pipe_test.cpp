/*
 * Tests the named-pipe client and server, each test in its own runtime folder. They cover name
 * mapping, a byte round trip, time-outs on silent or non-accepting peers, waiting for a late
 * server, refusing peers of another user, and one server per name. Several tests build raw sockets
 * by hand to act as peers that never accept or that have died.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include <future>
#include <thread>

#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/named_pipe_client.h"
#include "platform/ipc/named_pipe_server.h"

namespace platform::ipc {
namespace {

using namespace std::chrono_literals;
using NamedPipeTest = RuntimeFolderTest;

constexpr wchar_t kPipe[] = L"\\\\.\\pipe\\TestPipe";

TEST_F(NamedPipeTest, MapsOnlyPlainPipeNames) {
  EXPECT_EQ(NamedPipeSocketPath(kPipe), runtime_ + "/pipe-TestPipe.sock");
  // Both spellings of the prefix give the same socket path under the folder the fixture set.
  EXPECT_EQ(NamedPipeSocketPath(L"\\\\.\\PIPE\\TestPipe"), runtime_ + "/pipe-TestPipe.sock");
  // Covered here: no prefix, nothing after the prefix, either separator, "..", and a host other
  // than ".".
  for (const wchar_t* bad : {L"TestPipe", L"\\\\.\\pipe\\", L"\\\\.\\pipe\\a/b", L"\\\\.\\pipe\\a\\b",
                             L"\\\\.\\pipe\\..", L"\\\\x\\pipe\\TestPipe"}) {
    EXPECT_EQ(NamedPipeSocketPath(bad), "");
  }
}

TEST_F(NamedPipeTest, CarriesBytesBothWays) {
  NamedPipeServer server;
  ASSERT_TRUE(server.Listen(kPipe));
  std::thread peer([&] {
    SocketStream client = server.Accept(10s);
    auto request = client.ReadExact(4, 10s);
    // The peer answers "OK" only when all four bytes, embedded NULs included, have arrived.
    client.Write(request ? "OK" : "no", 10s);
  });
  SocketStream stream = ConnectNamedPipe(kPipe, 0ms);
  ASSERT_TRUE(stream.IsOpen());
  ASSERT_TRUE(stream.Write(std::string("a\0b\0", 4), 5s));
  EXPECT_EQ(stream.ReadExact(2, 10s), "OK");
  peer.join();
  EXPECT_EQ(stream.ReadSome(3, 10s), "");  // the server closed its end
}

TEST_F(NamedPipeTest, ASilentPeerEndsInATimeOutNotAHang) {
  NamedPipeServer server;
  ASSERT_TRUE(server.Listen(kPipe));
  SocketStream stream = ConnectNamedPipe(kPipe, 0ms);
  SocketStream accepted = server.Accept(10s);
  ASSERT_TRUE(accepted.IsOpen());
  // The accepted end stays open but writes nothing, so the read gives up after 50 ms with nullopt,
  // unlike the empty string that marks a closed end.
  EXPECT_EQ(stream.ReadSome(3, 50ms), std::nullopt);
}

TEST_F(NamedPipeTest, ConnectFailsAtOnceWithoutServerAndWaitsForOneThatComes) {
  // With no server and 0 ms the connect returns closed after a single attempt.
  EXPECT_FALSE(ConnectNamedPipe(kPipe, 0ms).IsOpen());
  NamedPipeServer server;
  std::thread late([&] {
    std::this_thread::sleep_for(100ms);
    // The server comes about 100 ms in, and the client's 20 ms retries within its 20 s wait find
    // it.
    server.Listen(kPipe);
  });
  EXPECT_TRUE(ConnectNamedPipe(kPipe, 20s).IsOpen());
  late.join();
}

// A peer that listens but never accepts fills its queue; a further connect must give up, not wait for it forever.
TEST_F(NamedPipeTest, ConnectingToAPeerThatNeverAcceptsEndsInATimeOut) {
  const std::string path = NamedPipeSocketPath(kPipe);
  UniqueFd listener(socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // With a backlog of 0 and no accept, only a few connects can queue before further ones are not
  // taken.
  ASSERT_EQ(listen(listener.Get(), 0), 0);

  auto outcome = std::make_shared<std::promise<int>>();
  auto done = outcome->get_future();
  // Detached, so that a connect that never returns fails the test instead of hanging it.
  std::thread([path, outcome] {
    std::vector<Connection> queued;
    for (int attempt = 0; attempt < 16; ++attempt) {
      // Each attempt has its own 200 ms limit. Successful connections are kept in `queued` so that
      // they keep the backlog full.
      Connection connection = ConnectUnixSocket(path, 200ms);
      if (connection.result != ConnectResult::kConnected) {
        outcome->set_value(attempt);
        return;
      }
      queued.push_back(std::move(connection));
    }
    outcome->set_value(-1);
  }).detach();
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
  // At least one connect must succeed before one times out; 0 (the listener never reachable) and
  // -1 (all 16 connected) both fail.
  EXPECT_GT(done.get(), 0);
}

// Another local user can neither call our sockets nor stand in for one of them (needs root to become "nobody").
TEST_F(NamedPipeTest, PeersOfAnotherUserAreRefusedBothWays) {
  if (getuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const std::string shared = folder_ + "/shared";
  std::filesystem::create_directory(shared);
  // The folders are opened to all users so that "nobody" can reach our socket and create its own
  // in `shared`.
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const std::string peer = TestProgramFolder() + "/ipc_test_peer";

  const std::string ours = shared + "/ours.sock";
  UniqueFd listener = ListenUnixSocket(ours);
  ASSERT_TRUE(listener);
  std::filesystem::permissions(ours, std::filesystem::perms::all);
  TestChild caller;
  ASSERT_TRUE(caller.Start(peer, {"as-nobody", "connect", ours}));
  EXPECT_EQ(caller.ReadLine(), "connected");  // the kernel lets it in; the accepting side must not
  // The kernel accepted the foreign caller, so AcceptSameUser must drop it and return nothing
  // within 300 ms.
  EXPECT_FALSE(AcceptSameUser(listener.Get(), 300ms));

  const std::string theirs = shared + "/theirs.sock";
  TestChild server;
  ASSERT_TRUE(server.Start(peer, {"as-nobody", "listen", theirs}));
  ASSERT_EQ(server.ReadLine(), "ready");
  // The connecting side must see that the listener belongs to another user.
  EXPECT_EQ(ConnectUnixSocket(theirs).result, ConnectResult::kForeignPeer);
}

TEST_F(NamedPipeTest, OneServerPerNameAndADeadOnesSocketIsReplaced) {
  {
    NamedPipeServer first, second;
    ASSERT_TRUE(first.Listen(kPipe));
    // The second Listen fails on the lock the first one holds; leaving the block destroys both
    // servers and frees the name.
    EXPECT_FALSE(second.Listen(kPipe));
  }
  // A server that died leaves its socket file behind with nobody listening.
  const std::string path = NamedPipeSocketPath(kPipe);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Closing without unlinking leaves a socket file that refuses every connect, as a dead server's
  // would.
  close(fd);
  // A refused connect with 0 ms gives up at once instead of waiting.
  EXPECT_FALSE(ConnectNamedPipe(kPipe, 0ms).IsOpen());
  NamedPipeServer revived;
  // No server holds the lock, so Listen succeeds even though the dead server's socket file is
  // still there.
  ASSERT_TRUE(revived.Listen(kPipe));
  EXPECT_TRUE(ConnectNamedPipe(kPipe, 0ms).IsOpen());
}

}  // namespace
}  // namespace platform::ipc
