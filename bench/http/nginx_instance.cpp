/*
 * Runs a private nginx for the benchmarks. Start picks two free loopback ports and writes a
 * configuration that keeps every file nginx writes inside the work folder. It then spawns
 * /usr/sbin/nginx in the foreground and polls both ports until they accept connections or ten
 * seconds pass. Stop sends SIGTERM, waits up to ten seconds, then sends SIGKILL and reaps the
 * child. The destructor calls Stop, which does nothing once pid_ is -1. Url and TlsUrl build
 * loopback addresses from the ports Start chose, so they mean something only after a successful
 * Start.
 */
#include "nginx_instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

// The benchmark's own environment, passed to posix_spawn so that nginx inherits it.
extern char** environ;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(10);
// The poll step for both waits: at 10 ms, up to about 1000 checks fit in each 10 s limit.
constexpr auto kPoll = std::chrono::milliseconds(10);

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed before returning, and a result of 0 means no port was found.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// A completed TCP connect is taken to mean the port is listening; the connection is closed at
// once.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

struct Ports {
  int plain = 0;
  int tls = 0;
};

void WriteConfiguration(const std::filesystem::path& file, const std::filesystem::path& work,
                        const std::filesystem::path& root, Ports ports, const std::filesystem::path& certificate,
                        const std::filesystem::path& key) {
  const std::string w = work.string();
  std::ofstream out(file);
  // daemon off keeps nginx in the foreground, so the spawned pid is the process that Stop signals
  // and reaps. The pid file, the error log and every temp path point into the work folder. Both
  // servers serve the same root.
  out << "daemon off;\nworker_processes 1;\npid " << w << "/nginx.pid;\nerror_log " << w << "/error.log;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  default_type application/octet-stream;\n"
      << "  client_body_temp_path " << w << "/body;\n  proxy_temp_path " << w << "/proxy;\n"
      << "  fastcgi_temp_path " << w << "/fastcgi;\n  uwsgi_temp_path " << w << "/uwsgi;\n"
      << "  scgi_temp_path " << w << "/scgi;\n"
      << "  server {\n    listen 127.0.0.1:" << ports.plain << ";\n    root " << root.string() << ";\n  }\n"
      << "  server {\n    listen 127.0.0.1:" << ports.tls << " ssl;\n    root " << root.string() << ";\n"
      << "    ssl_certificate " << certificate.string() << ";\n    ssl_certificate_key " << key.string() << ";\n"
      << "  }\n}\n";
}

}  // namespace

NginxInstance::~NginxInstance() { Stop(); }

bool NginxInstance::Start(const std::filesystem::path& workFolder, const std::filesystem::path& root,
                          const std::filesystem::path& certificate, const std::filesystem::path& key) {
  port_ = FreeLoopbackPort();
  tlsPort_ = FreeLoopbackPort();
  // Each probe closes its socket, so the kernel can hand out the same port twice. That case, like
  // a failed probe, ends Start before any file is written.
  if (port_ == 0 || tlsPort_ == 0 || port_ == tlsPort_) return false;
  const std::filesystem::path config = workFolder / "nginx.conf";
  WriteConfiguration(config, workFolder, root, {port_, tlsPort_}, certificate, key);
  std::vector<std::string> args = {"/usr/sbin/nginx", "-p", workFolder.string(), "-e", (workFolder / "error.log").string(),
                                   "-c", config.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, which stay alive across posix_spawn. The list ends with
  // nullptr, as exec requires.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!Accepts(port_) || !Accepts(tlsPort_)) {
    int status = 0;
    // If waitpid returns the pid, nginx has already exited. That, or passing the deadline, ends
    // the wait with failure.
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "bench_http: nginx did not start (see %s/error.log)\n", workFolder.c_str());
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

void NginxInstance::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  // A result of 0 means the child is still running; its pid (now reaped) or an error ends the
  // loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // After ten seconds, SIGKILL, then a blocking waitpid so that no zombie is left.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  pid_ = -1;
}

std::string NginxInstance::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxInstance::TlsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
}
