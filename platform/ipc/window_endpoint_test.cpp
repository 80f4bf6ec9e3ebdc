#include "platform/ipc/window_endpoint.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/remote_window.h"
#include "platform/ipc/socket_stream.h"
#include "platform/ipc/window_protocol.h"
#include "testing/eventually.h"

namespace platform::ipc {
namespace {

constexpr std::uint64_t kHandle = 7;

// One window that counts what reaches it.
class CountingWindow : public WindowEndpointDelegate {
 public:
  std::vector<WindowInfo> TopLevelWindows() override { return {{kHandle, L"Hotword", L"热词"}}; }
  bool PostToWindow(std::uint64_t, unsigned, std::uint64_t, std::int64_t, const std::optional<std::wstring>&) override {
    ++delivered;
    return true;
  }
  std::int64_t SendToWindow(std::uint64_t, unsigned, std::uint64_t, std::int64_t) override {
    ++delivered;
    return 1;
  }
  bool Activate(std::uint64_t) override { return true; }
  bool IsWindow(std::uint64_t handle) override { return handle == kHandle; }

  std::atomic<int> delivered{0};
};

class WindowEndpointTest : public RuntimeFolderTest {};

// A caller connected before the stop but whose record comes after it is refused: nothing reaches a window through
// a stopped endpoint, whichever of its requests it was.
TEST_F(WindowEndpointTest, ARequestThatArrivesAfterTheStopBeganIsRefused) {
  auto window = std::make_shared<CountingWindow>();
  WindowEndpoint endpoint;
  const std::string path = WindowEndpointPath(getpid());
  struct Case { const char* name; WindowOp op; };
  const Case cases[] = {{"post", WindowOp::kPost}, {"send", WindowOp::kSend}};
  for (const Case& c : cases) {
    ASSERT_TRUE(endpoint.Start(window)) << c.name;
    SocketStream late(ConnectUnixSocket(path).fd);
    ASSERT_TRUE(late.IsOpen()) << c.name;
    // Connections are accepted in order: once a later one is answered, `late` is being served, waiting for its record.
    ASSERT_TRUE(IsRemoteWindow(RemoteWindow{getpid(), kHandle})) << c.name;
    std::thread stopper([&endpoint] { endpoint.Stop(); });
    ASSERT_TRUE(vztest::Eventually([&path] { return !std::filesystem::exists(path); })) << c.name;

    WireBuffer request;
    request.PutU8(static_cast<std::uint8_t>(c.op));
    request.PutU64(kHandle);
    request.PutU32(0x477);
    request.PutU64(1);
    request.PutU64(0);
    if (c.op == WindowOp::kPost) {
      request.PutU8(0);
      request.PutText(L"");
    }
    EXPECT_TRUE(late.Write(request.Framed(), kRecordTimeout)) << c.name;
    EXPECT_FALSE(ReadRecord(late, kRecordTimeout).has_value()) << c.name;  // closed unanswered
    stopper.join();
    EXPECT_EQ(window->delivered, 0) << c.name;
  }
}

}  // namespace
}  // namespace platform::ipc
