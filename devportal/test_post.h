#pragma once
// A test's POST to a running devportal over TLS, trusting the test CA as the program's clients do in tests.

#include <string>

#include "devportal/portal_server.h"

namespace devportal {

// The HTTP status of the POST, 200 for a 200 answer, else the client's failure code; `reply` gets the answer's body.
int PostToPortal(const PortalServer& server, const std::string& target, const std::string& contentType,
                 const std::string& body, std::string* reply = nullptr);

}  // namespace devportal
