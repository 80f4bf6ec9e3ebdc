#pragma once
// A throw-away nginx serving one folder on a loopback port, with sendfile, started and stopped by the benchmark.

#include <sys/types.h>

#include <filesystem>
#include <string>

class NginxInstance {
 public:
  NginxInstance() = default;
  NginxInstance(const NginxInstance&) = delete;
  NginxInstance& operator=(const NginxInstance&) = delete;
  ~NginxInstance();

  // Writes the configuration into `workFolder`, starts nginx and waits (bounded) until it accepts connections.
  bool Start(const std::filesystem::path& workFolder, const std::filesystem::path& root);
  void Stop();
  std::string Url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
