#pragma once
// The devportal: our HTTPS server on loopback standing in for the services the program talks to. Tests start it
// in-process on free ports; the `devportal` program runs it for scripts/run.
//
// Subsystems add their endpoints as route modules: a function that registers handlers on a server. Modules are
// added before Start and are registered on the TLS listener and on the plain-HTTP one alike. After them come the
// built-in test routes under /test/ and, last, the static files of the root folder for every other GET path.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devportal/stop_signal.h"

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int tlsPort = 0;    // 0: a free port
  int plainPort = 0;  // 0: a free port; -1: no plain-HTTP listener
  std::filesystem::path root;  // static files; empty: none
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
};

using RouteModule = std::function<void(httplib::Server& server, const ServerOptions& options)>;

class PortalServer {
 public:
  explicit PortalServer(ServerOptions options);
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;
  ~PortalServer();

  void AddRoutes(RouteModule module);
  // Binds the listeners and starts serving; false (with the reason on stderr) when a certificate or a port failed.
  bool Start();
  // Ends serving: held-back replies are released, and listeners and workers are joined.
  void Stop();

  int TlsPort() const { return tlsPort_; }
  int PlainPort() const { return plainPort_; }
  // "https://127.0.0.1:<port><path>" and "http://…" for the plain listener.
  std::string TlsUrl(const std::string& path) const;
  std::string PlainUrl(const std::string& path) const;
  const ServerOptions& Options() const { return options_; }

 private:
  struct Listener;

  bool StartListener(Listener& listener, int port);
  static void StopListener(Listener& listener);
  void RegisterRoutes(httplib::Server& server);
  std::string HostForUrl() const;

  ServerOptions options_;
  std::vector<RouteModule> modules_;
  StopSignal stopping_;
  std::unique_ptr<Listener> tls_;
  std::unique_ptr<Listener> plain_;
  int tlsPort_ = 0;
  int plainPort_ = -1;
};

}  // namespace devportal
