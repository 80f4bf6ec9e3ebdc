#pragma once
// A throw-away nginx serving one folder on two loopback ports, plain HTTP (with sendfile) and HTTPS, started and
// stopped by the benchmark.

#include <sys/types.h>

#include <filesystem>
#include <string>

class NginxInstance {
 public:
  NginxInstance() = default;
  NginxInstance(const NginxInstance&) = delete;
  NginxInstance& operator=(const NginxInstance&) = delete;
  ~NginxInstance();

  // Writes the configuration into `workFolder`, starts nginx and waits (bounded) until both ports accept
  // connections. The HTTPS port presents `certificate` with `key` (PEM files).
  bool Start(const std::filesystem::path& workFolder, const std::filesystem::path& root,
             const std::filesystem::path& certificate, const std::filesystem::path& key);
  void Stop();
  std::string Url(const std::string& path) const;
  std::string TlsUrl(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int tlsPort_ = 0;
};
