#pragma once
// One request to the client service and the check of its answer. The whole query travels in a single parameter
// "v_": a flags word, a CRC-32 of the query (in clear, or RSA-encrypted with the service key), then the query
// (scrambled or not), all base64 with '+', '=' and '/' escaped. The answer has the same layout and must end with
// the echo {"nonce":"..."} of a nonce the request added.
//
// Two rules close holes the bare format leaves open:
// - an answer taken because it carries the service's FAILED marker is a failure answer, never a success;
// - a request whose checksum was RSA-encrypted accepts only a reply whose checksum is RSA-signed (or a failure
//   answer), so the reply's own flags cannot turn the check off.
// Scrambling hides nothing; secrecy comes from TLS, which is always verified.

#include <cstdint>
#include <string>
#include <string_view>

namespace service {

using ServiceRequestFlags = std::uint32_t;
inline constexpr ServiceRequestFlags kFlagScramble = 1;
inline constexpr ServiceRequestFlags kFlagPlainCheck = 2;
inline constexpr ServiceRequestFlags kFlagEncryptedCheck = 4;

// The FAILED marker as the service writes it in clear.
inline constexpr std::string_view kFailedMarker = "\"status\":\"FAILED\"";

// The longest request text (path and query before the nonce) that is sent; a longer one is refused, never cut.
inline constexpr std::size_t kMaxRequestText = 1023;

// The largest answer taken from the service; a longer one (announced or not) ends the transfer as a failure.
// Every answer of the service is a few kilobytes at most.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// An address the service's GET takes as it stands rather than behind the base address: one that holds
// "https://" or "http://" anywhere.
bool IsFullAddress(std::string_view text);

struct ServiceReply {
  std::string text;
  // Taken through the FAILED marker: the text is the service's failure answer and must never be acted on as a
  // success.
  bool failureAnswer = false;
};

class CServiceRequest {
 public:
  // The service base address (secure scheme, ending in '/'); at most 255 characters are kept.
  void SetBaseAddress(std::string address);
  const std::string& BaseAddress() const { return baseAddress_; }
  // The service's RSA public key as PEM text (a NUL may end it).
  void SetServiceKey(std::string pemText);
  // The PEM file of extra trusted CAs for TLS (host path); empty: the system store only.
  void SetCaBundleFile(std::string hostPath);
  const std::string& CaBundleFile() const { return caBundleFile_; }

  // The whole exchange. Without a reply output the answer is not decoded and only the transport decides.
  bool Request(ServiceRequestFlags flags, std::string_view text, ServiceReply* reply = nullptr) const;

  // The address after the base address: path "?v_=" escaped payload. False for a text longer than 1023 bytes,
  // a key that does not read when the check is encrypted, or an address longer than 5124 characters.
  bool BuildRequestUrl(ServiceRequestFlags flags, std::string_view nonce, std::string_view text,
                       std::string& url) const;

  // GET of a path (appended to the base address) or of a full address; true with the body on status 200 when the
  // whole body arrived and is at most maxBytes long (announced or not). No redirect is followed. A thread asked to
  // stop gives the transfer up (false).
  bool HttpGet(std::string_view pathOrAddress, std::string& body, std::size_t maxBytes = kMaxReplyBytes) const;

  // Checks and unpacks an answer to a request sent with requestFlags and nonce.
  bool DecodeReply(ServiceRequestFlags requestFlags, std::string_view nonce, std::string_view body,
                   ServiceReply& reply) const;

  // "%d%d" of the tick count and a random number below 100000.
  static std::string MakeNonce();

 private:
  std::string baseAddress_;
  std::string keyText_;
  std::string caBundleFile_;
};

}  // namespace service
