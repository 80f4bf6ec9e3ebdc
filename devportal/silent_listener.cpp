/*
 * Runs a loopback TCP listener on a port the kernel picks, whose background thread accepts
 * connections and either closes each at once or keeps its descriptor until Stop. Start binds,
 * listens and reads the port back before starting that thread. Stop shuts the socket to end the
 * accept loop, joins the thread, then closes what it held.
 */
#include "devportal/silent_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace devportal {

namespace {

constexpr int kBacklog = 16;

sockaddr_in LoopbackAddress() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 asks for any free port; getsockname below reads back the one given.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

SilentListener::~SilentListener() { Stop(); }

bool SilentListener::Start() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  sockaddr_in address = LoopbackAddress();
  socklen_t length = sizeof(address);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listenFd_, kBacklog) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void SilentListener::AcceptLoop() {
  for (;;) {
    const int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // These two failures leave the listening socket usable, so accepting goes on; any other
    // failure ends the thread.
    if (connection < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (connection < 0) return;  // Stop shut the listening socket down
    ++accepted_;
    if (mode_ == Mode::Drop) {
      close(connection);
    } else {
      held_.push_back(connection);
    }
  }
}

void SilentListener::Stop() {
  if (listenFd_ < 0) return;
  // Wakes the blocked accept: on a listening socket, shutdown makes it fail at once.
  shutdown(listenFd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  for (int connection : held_) close(connection);
  held_.clear();
  close(listenFd_);
  listenFd_ = -1;
}

}  // namespace devportal
