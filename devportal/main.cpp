// devportal [--root DIR] [--port N] [--plain-port N] [--host ADDR] [--cert FILE --key FILE]
// Serves the linked route modules, the test routes and the files of DIR (without --root, the demo pages kept
// beside this program's sources) over HTTPS until SIGINT or SIGTERM. A root that is not a folder, or a port another
// program listens on, ends it at once with the reason.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "devportal/linked_modules.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"

namespace {

constexpr int kDefaultPort = 47443;

bool ParsePort(const char* text, int& port) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, port);
  return error == std::errc() && at == end && port >= -1 && port <= 65535;
}

bool ParseArguments(int argc, char** argv, devportal::ServerOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (name == "--root") {
      options.root = value;
    } else if (name == "--port") {
      if (!ParsePort(value, options.tlsPort)) return false;
    } else if (name == "--plain-port") {
      if (!ParsePort(value, options.plainPort)) return false;
    } else if (name == "--host") {
      options.host = value;
    } else if (name == "--cert") {
      options.certFile = value;
    } else if (name == "--key") {
      options.keyFile = value;
    } else {
      return false;
    }
  }
  return true;
}

// The root must be a folder that exists: a mistyped one would otherwise serve nothing without a word.
bool HasUsableRoot(devportal::ServerOptions& options) {
  if (options.root.empty()) options.root = VZ_DEVPORTAL_DEMO_ROOT;
  std::error_code error;
  if (std::filesystem::is_directory(options.root, error)) return true;
  std::fprintf(stderr, "devportal: the root folder %s does not exist or is not a folder\n", options.root.c_str());
  return false;
}

int WaitForStopRequest() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  int received = 0;
  sigwait(&stopSignals, &received);
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.tlsPort = kDefaultPort;
  options.plainPort = -1;
  if (!ParseArguments(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: devportal [--root DIR] [--port N] [--plain-port N] [--host ADDR] [--cert FILE --key FILE]\n");
    return 2;
  }
  if (!HasUsableRoot(options)) return 2;
  // Block the stop signals before any server thread exists so that only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  devportal::PortalServer server(options);
  for (const devportal::LinkedModule& module : devportal::LinkedModules()) server.AddRoutes(module.registerRoutes);
  if (!server.Start()) return 1;
  std::fprintf(stderr, "devportal: serving %s on %s\n", options.root.c_str(), server.TlsUrl("/").c_str());
  if (options.plainPort >= 0) std::fprintf(stderr, "devportal: plain HTTP on %s\n", server.PlainUrl("/").c_str());
  WaitForStopRequest();
  server.Stop();
  return 0;
}
