#include "devportal/portal_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "devportal/static_files.h"
#include "devportal/test_routes.h"

namespace devportal {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStartPoll = std::chrono::milliseconds(2);
constexpr size_t kWorkers = 32;

bool WaitUntilRunning(const httplib::Server& server) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kStartPoll);
  }
  return true;
}

// The library's own options add SO_REUSEPORT, with which a second server binds the same port and the two answer
// requests in turn. Only SO_REUSEADDR stays: a port left in TIME_WAIT can be taken again, a listening one cannot.
void ExclusivePortOptions(int socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void ReportBindFailure(const std::string& host, int port, int error) {
  if (error == EADDRINUSE) {
    std::fprintf(stderr, "devportal: port %d on %s is taken (is another devportal running?)\n", port, host.c_str());
  } else {
    std::fprintf(stderr, "devportal: cannot listen on %s port %d: %s\n", host.c_str(), port, std::strerror(error));
  }
}

}  // namespace

struct PortalServer::Listener {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> finished{false};  // the accept loop returned (or never started)
};

PortalServer::PortalServer(ServerOptions options) : options_(std::move(options)) {}

PortalServer::~PortalServer() { Stop(); }

void PortalServer::AddRoutes(RouteModule module) { modules_.push_back(std::move(module)); }

bool PortalServer::Start() {
  stopping_.Reset();
  tls_ = std::make_unique<Listener>();
  tls_->server = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!tls_->server->is_valid()) {
    std::fprintf(stderr, "devportal: cannot use certificate %s with key %s\n", options_.certFile.c_str(),
                 options_.keyFile.c_str());
    tls_.reset();
    return false;
  }
  if (!StartListener(*tls_, options_.tlsPort)) return false;
  if (options_.plainPort < 0) return true;
  plain_ = std::make_unique<Listener>();
  plain_->server = std::make_unique<httplib::Server>();
  return StartListener(*plain_, options_.plainPort);
}

bool PortalServer::StartListener(Listener& listener, int port) {
  httplib::Server& server = *listener.server;
  RegisterRoutes(server);
  server.set_socket_options(ExclusivePortOptions);
  errno = 0;
  const int bound = port == 0 ? server.bind_to_any_port(options_.host)
                              : (server.bind_to_port(options_.host, port) ? port : -1);
  if (bound <= 0) {
    ReportBindFailure(options_.host, port, errno);
    return false;
  }
  (&listener == tls_.get() ? tlsPort_ : plainPort_) = bound;
  listener.thread = std::thread([&listener] {
    listener.server->listen_after_bind();
    listener.finished = true;
  });
  // stop() only takes effect once the accept loop runs, so Start returns after that point.
  return WaitUntilRunning(server);
}

void PortalServer::RegisterRoutes(httplib::Server& server) {
  // Uploads in tests are small; keep a stuck client from tying a worker up for long.
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(2);
  server.set_keep_alive_max_count(100);
  // Headers and body go out in separate writes; without this, delayed ACKs add ~40 ms to every small reply.
  server.set_tcp_nodelay(true);
  // A stalled reply keeps its worker until the server stops, even after its client gave up; a suite with several
  // stall cases must not starve the later requests (the library's default is 8 workers). The server owns the pool.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  for (const RouteModule& module : modules_) module(server, options_);
  RegisterTestRoutes(server, stopping_);
  // Also without a root: it completes the folders the modules registered.
  RegisterStaticFiles(server, options_.root);
}

void PortalServer::Stop() {
  stopping_.Raise();
  for (std::unique_ptr<Listener>* listener : {&tls_, &plain_}) {
    if (!*listener) continue;
    StopListener(**listener);
    listener->reset();
  }
}

// stop() acts only on an accept loop that already runs: a loop that was late to start (a start that timed out) is
// waited for, or it would run on and the join would never return.
void PortalServer::StopListener(Listener& listener) {
  if (!listener.thread.joinable()) return;
  while (!listener.server->is_running() && !listener.finished) std::this_thread::sleep_for(kStartPoll);
  listener.server->stop();
  listener.thread.join();
}

std::string PortalServer::HostForUrl() const {
  return options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
}

std::string PortalServer::TlsUrl(const std::string& path) const {
  return "https://" + HostForUrl() + ":" + std::to_string(tlsPort_) + path;
}

std::string PortalServer::PlainUrl(const std::string& path) const {
  return "http://" + HostForUrl() + ":" + std::to_string(plainPort_) + path;
}

}  // namespace devportal
