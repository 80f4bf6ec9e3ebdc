// A process that owns one window for the endpoint tests. Every call it receives is written to standard
// output as one line; commands on standard input change the window ("close"), hold back answers to "is it a
// window" ("stall", until "resume") or end the process (end of input).
//   ipc_test_peer window <class> <caption> [hang-on-send]
//   ipc_test_peer as-nobody connect|listen <socket path>
//                            as the user "nobody" (the test runs as root): connects to the socket (plainly), or listens on it,
//                            reports "connected"/"not connected" or "ready", and holds on until end of input

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/unix_socket.h"
#include "platform/ipc/window_endpoint.h"
#include "platform/text/text.h"

namespace {

constexpr std::uint64_t kHandle = 42;

class PeerWindow : public platform::ipc::WindowEndpointDelegate {
 public:
  PeerWindow(std::wstring className, std::wstring caption, bool hangOnSend)
      : className_(std::move(className)), caption_(std::move(caption)), hangOnSend_(hangOnSend) {}

  void Close() { open_ = false; }
  void Stall(bool stall) {
    std::lock_guard guard(lock_);
    stalled_ = stall;
    forever_.notify_all();
  }

  std::vector<platform::ipc::WindowInfo> TopLevelWindows() override {
    if (!open_) return {};
    return {{kHandle, className_, caption_}};
  }
  bool PostToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                    const std::optional<std::wstring>& text) override {
    if (!IsOpen(handle)) return false;
    Say("post " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam) + " " +
        (text ? platform::text::WideToUtf8(*text) : std::string("-")));
    return true;
  }
  std::int64_t SendToWindow(std::uint64_t handle, unsigned message, std::uint64_t wParam, std::int64_t lParam) override {
    if (!IsOpen(handle)) return 0;
    Say("send " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    if (hangOnSend_) {
      std::unique_lock guard(lock_);
      forever_.wait(guard, [] { return false; });
    }
    return static_cast<std::int64_t>(wParam) * 10 + lParam;
  }
  bool Activate(std::uint64_t handle) override {
    if (!IsOpen(handle)) return false;
    Say("activate");
    return true;
  }
  bool IsWindow(std::uint64_t handle) override {
    std::unique_lock guard(lock_);
    forever_.wait(guard, [this] { return !stalled_; });
    return IsOpen(handle);
  }

 private:
  bool IsOpen(std::uint64_t handle) const { return open_ && handle == kHandle; }

  void Say(const std::string& line) {
    std::lock_guard guard(lock_);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  std::wstring className_;
  std::wstring caption_;
  bool hangOnSend_;
  std::atomic<bool> open_{true};
  bool stalled_ = false;
  std::mutex lock_;
  std::condition_variable forever_;
};

void Say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

int RunAsNobody(const std::string& action, const std::string& path) {
  constexpr uid_t kNobody = 65534;
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 1;
  platform::ipc::UniqueFd held;
  if (action == "connect") {
    // A plain connect, without the check of who listens: the other side's check is what is under test.
    held.Reset(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const bool connected = connect(held.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    Say(connected ? "connected" : "not connected");
  } else if (action == "listen") {
    held = platform::ipc::ListenUnixSocket(path);
    if (!held) return 1;
    Say("ready");
  }
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "as-nobody") return RunAsNobody(argv[2], argv[3]);
  if (argc < 4 || std::string(argv[1]) != "window") return 2;
  auto window = std::make_shared<PeerWindow>(platform::text::Utf8ToWide(argv[2]), platform::text::Utf8ToWide(argv[3]),
                                             argc > 4 && std::string(argv[4]) == "hang-on-send");
  platform::ipc::WindowEndpoint endpoint;
  if (!endpoint.Start(window)) return 1;
  std::puts("ready");
  std::fflush(stdout);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "close") window->Close();
    if (command == "stall" || command == "resume") window->Stall(command == "stall");
    std::puts(("done " + command).c_str());
    std::fflush(stdout);
  }
  endpoint.Stop();
  return 0;
}
