/*
 * Finds the test TLS files. A non-empty VZ_BINARY_DIR points to its devportal-ca subfolder,
 * otherwise the folder compiled in as VZ_DEVPORTAL_CA_DIR is used. LoopbackOptions then points
 * default ServerOptions at its server certificate and key.
 */
#include "devportal/test_certificates.h"

#include <cstdlib>

namespace devportal {

std::filesystem::path CertificateFolder() {
  const char* binaryDir = std::getenv("VZ_BINARY_DIR");
  if (binaryDir != nullptr && *binaryDir != '\0') return std::filesystem::path(binaryDir) / "devportal-ca";
  return VZ_DEVPORTAL_CA_DIR;
}

std::filesystem::path CertificateFile(const char* name) { return CertificateFolder() / name; }

ServerOptions LoopbackOptions() {
  ServerOptions options;
  options.certFile = CertificateFile("server.pem");
  options.keyFile = CertificateFile("server.key");
  return options;
}

}  // namespace devportal
