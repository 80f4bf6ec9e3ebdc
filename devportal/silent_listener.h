#pragma once
// A loopback TCP listener that never says a word: it either keeps each accepted connection open without sending a
// byte (a server stalled before the TLS handshake) or closes it at once (a server that drops every connection).
// Everything the HTTP routes cannot show because the TLS server has already answered by the time they run.

#include <atomic>
#include <thread>
#include <vector>

namespace devportal {

class SilentListener {
 public:
  enum class Mode { Hold, Drop };

  explicit SilentListener(Mode mode) : mode_(mode) {}
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener();

  // Listens on 127.0.0.1 at a free port; false when no socket could be bound.
  bool Start();
  // Stops accepting and closes every held connection.
  void Stop();
  int Port() const { return port_; }
  // Connections accepted so far: a client is past its TCP connect and waiting on the silence.
  int Accepted() const { return accepted_; }

 private:
  void AcceptLoop();

  Mode mode_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // touched by the accept thread only, until it is joined
  std::thread acceptor_;
};

}  // namespace devportal
