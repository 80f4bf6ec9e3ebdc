/*
 * Sends one POST to a running devportal's TLS address through the program's HTTP client, checking
 * the server against the test CA file instead of the client's TLS defaults.
 */
#include "devportal/test_post.h"

#include "devportal/test_certificates.h"
#include "foundation/net/http_client.h"

namespace devportal {

int PostToPortal(const PortalServer& server, const std::string& target, const std::string& contentType,
                 const std::string& body, std::string* reply) {
  CHttpClient client;
  client.kind = HttpRequestKind::Post;
  client.url = server.TlsUrl(target);
  client.useTlsDefaults = false;
  client.caBundlePath = CertificateFile("ca.pem").string();
  client.totalTimeout = 30;
  client.requestBody = body;
  if (!contentType.empty()) client.headers.Append("Content-Type: " + contentType);
  const int result = client.Perform();
  if (reply != nullptr) *reply = client.response;
  // Perform gives 0 for a 200 answer, so that case becomes 200; any other result passes through
  // unchanged.
  return result == 0 ? 200 : result;
}

}  // namespace devportal
