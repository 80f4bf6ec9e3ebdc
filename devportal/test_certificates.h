#pragma once
// Where the devportal's TLS material lives: the folder scripts/setup.d/20-devportal-ca.sh fills (in the build
// folder, never committed), taken from VZ_BINARY_DIR when set, else the build folder this was compiled for.

#include <filesystem>

#include "devportal/portal_server.h"

namespace devportal {

std::filesystem::path CertificateFolder();

// A file of that folder: "ca.pem", "server.pem", "wronghost.pem", "untrusted-ca.pem", "untrusted.pem", ...
std::filesystem::path CertificateFile(const char* name);

// Loopback, free ports, the server certificate of the test CA; no static root.
ServerOptions LoopbackOptions();

}  // namespace devportal
