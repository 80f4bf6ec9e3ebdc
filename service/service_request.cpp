/*
 * Builds the single-parameter request address, fetches it with libcurl and checks the answer.
 * Request runs MakeNonce, BuildRequestUrl and HttpGet in that order, then DecodeReply with the
 * same flags and nonce, because the reply must echo that nonce and the request's flags decide
 * whether a signed checksum is demanded. The base address, the PEM key text and the CA bundle path
 * are set beforehand and only read afterwards. The RSA key is parsed from its text anew on each
 * use.
 */
#include "service/service_request.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "foundation/net/curl_global.h"
#include "platform/thread/thread_handle.h"
#include "platform/trace/trace.h"
#include "service/base64.h"
#include "service/checksums.h"
#include "service/rsa_public_key.h"

namespace service {
namespace {

// A longer base address is cut to this length, not refused.
constexpr std::size_t kMaxBaseAddress = 255;
constexpr std::size_t kMaxAddress = 5124;
constexpr std::size_t kUrlReserve = 10;
constexpr long kTimeoutMs = 1500000;  // 25 minutes, connect and whole transfer alike
constexpr long kHttpOk = 200;
// The last '{' of every accepted reply text must start with this, the opening of the nonce echo.
constexpr std::string_view kEchoOpening = "{\"nonce\":\"";

// Only the three base64 characters that carry meaning in a query are escaped, '+' first so its '%'
// is not touched again. For example, "ab+/=" becomes "ab%2B%2F%3D".
std::string EscapeForQuery(std::string text) {
  ReplaceAll(text, "+", "%2B");
  ReplaceAll(text, "=", "%3D");
  ReplaceAll(text, "/", "%2F");
  return text;
}

struct ReceivedBody {
  std::string bytes;
  std::size_t maxBytes = 0;
};

// The libcurl write callback: appends to the growing body; 0 (which aborts the transfer) when it cannot grow or
// would pass the largest answer taken.
std::size_t CurlWriteToBuffer(char* data, std::size_t size, std::size_t count, void* userData) {
  auto* body = static_cast<ReceivedBody*>(userData);
  const std::size_t length = size * count;
  // Subtracting instead of adding avoids overflow. The difference cannot wrap because bytes never
  // grows past maxBytes.
  if (length > body->maxBytes - body->bytes.size()) {
    return 0;
  }
  // bad_alloc must not unwind through libcurl's C frames, so it becomes 0, which aborts the
  // transfer.
  try {
    body->bytes.append(data, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

// The libcurl progress callback: a thread asked to stop abandons its transfer (threads are never killed).
int AbortWhenStopRequested(void* /*userData*/, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return platform::IsStopRequested() ? 1 : 0;
}

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Steady-clock milliseconds truncated to 32 bits, so the value wraps.
std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The checksum a reply carries (none for an unchecked one) and where its text starts.
struct ReplyCheck {
  std::optional<std::uint32_t> crc;
  // 4 skips only the flags word when the reply carries no checksum.
  std::size_t textStart = 4;
};

}  // namespace

bool IsFullAddress(std::string_view text) {
  // The scheme may appear anywhere in the text, not only at its start.
  return text.find("https://") != std::string_view::npos || text.find("http://") != std::string_view::npos;
}

void CServiceRequest::SetBaseAddress(std::string address) {
  if (address.size() > kMaxBaseAddress) {
    address.resize(kMaxBaseAddress);
  }
  baseAddress_ = std::move(address);
}

void CServiceRequest::SetServiceKey(std::string pemText) { keyText_ = std::move(pemText); }

void CServiceRequest::SetCaBundleFile(std::string hostPath) { caBundleFile_ = std::move(hostPath); }

std::string CServiceRequest::MakeNonce() {
  std::uint32_t random = 0;
  // If OpenSSL cannot supply random bytes, the wall-clock count is used, so a nonce is always
  // produced.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1) {
    random = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  // The tick is printed signed and the random part unpadded. For example, tick 12345678 and random
  // 4242 give "123456784242".
  return std::to_string(static_cast<std::int32_t>(TickCount())) + std::to_string(random % 100000);
}

bool CServiceRequest::Request(ServiceRequestFlags flags, std::string_view text, ServiceReply* reply) const {
  const std::string nonce = MakeNonce();
  std::string url;
  if (!BuildRequestUrl(flags, nonce, text, url)) {
    return false;
  }
  std::string body;
  if (!HttpGet(url, body)) {
    return false;
  }
  platform::OutputDebugString("服务器返回的Base64数据:: \n" + body + "\n\n");
  // Without a reply output, a 200 status alone counts as success.
  return reply == nullptr || DecodeReply(flags, nonce, body, *reply);
}

bool CServiceRequest::BuildRequestUrl(ServiceRequestFlags flags, std::string_view nonce, std::string_view text,
                                      std::string& url) const {
  if (text.size() > kMaxRequestText) {
    return false;
  }
  // Only the first '?' splits path from query. Without one, the whole text is the path and the
  // query holds just the nonce.
  const std::size_t mark = text.find('?');
  const std::string_view path = text.substr(0, mark);
  std::string query = mark == std::string_view::npos ? std::string() : std::string(text.substr(mark + 1)) + "&";
  query += "nonce=";
  query += nonce;

  std::string payload = Le32Bytes(flags);
  // The CRC is taken of the clear query, before any scrambling.
  const std::uint32_t crc = Crc32(query);
  // When both check bits are set, the encrypted check wins. Its block is one modulus long, e.g.
  // 128 bytes for a 1024-bit key.
  if (flags & kFlagEncryptedCheck) {
    auto key = RsaPublicKey::FromPem(keyText_);
    auto block = key ? key->Encrypt(Le32Bytes(crc)) : std::nullopt;
    if (!block) {
      return false;
    }
    payload += *block;
  } else if (flags & kFlagPlainCheck) {
    payload += Le32Bytes(crc);
  }
  if (flags & kFlagScramble) {
    ScrambleBytes(query);
  }
  payload += query;

  const std::string escaped = EscapeForQuery(Base64Encode(payload));
  // The base address is counted although url leaves it out, because HttpGet prepends it and
  // refuses anything above kMaxAddress.
  if (baseAddress_.size() + path.size() + escaped.size() + kUrlReserve > kMaxAddress) {
    return false;
  }
  url.assign(path);
  url += "?v_=";
  url += escaped;
  return true;
}

bool CServiceRequest::HttpGet(std::string_view pathOrAddress, std::string& body, std::size_t maxBytes) const {
  const std::string address = IsFullAddress(pathOrAddress) ? std::string(pathOrAddress)
                                                            : baseAddress_ + std::string(pathOrAddress);
  if (address.size() > kMaxAddress) {
    return false;
  }
  if (!CurlGlobalInit()) {
    return false;
  }
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) {
    return false;
  }
  ReceivedBody received{{}, maxBytes};
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  // Keeps libcurl from using signals for timeouts, which matters when it runs off the main thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, kTimeoutMs);
  // A size the server announces is refused up front. CurlWriteToBuffer applies the same limit when
  // no size is announced.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CurlWriteToBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &received);
  // Progress reporting must be on, or the stop callback is never called.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, AbortWhenStopRequested);
  if (!caBundleFile_.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caBundleFile_.c_str());
  }
  long status = 0;
  // A status other than 200 fails even when the transfer completed, and the received body is
  // dropped.
  if (curl_easy_perform(curl.get()) != CURLE_OK ||
      curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != kHttpOk) {
    return false;
  }
  body = std::move(received.bytes);
  return true;
}

bool CServiceRequest::DecodeReply(ServiceRequestFlags requestFlags, std::string_view nonce, std::string_view body,
                                  ServiceReply& reply) const {
  // The marker is searched in the raw body, so only a failure answer sent as clear text matches.
  // It is returned unchecked but flagged.
  if (body.find(kFailedMarker) != std::string_view::npos) {
    reply = {std::string(body), true};
    return true;
  }
  const std::string raw = Base64Decode(body);
  if (raw.size() < 4) {
    return false;
  }
  const ServiceRequestFlags flags = ReadLe32(raw);
  // The reply's own flags pick the checks, so an encrypted request demands the bit here. Otherwise
  // a reply could simply claim no check.
  if ((requestFlags & kFlagEncryptedCheck) && !(flags & kFlagEncryptedCheck)) {
    return false;
  }
  ReplyCheck check;
  if (flags & kFlagEncryptedCheck) {
    auto key = RsaPublicKey::FromPem(keyText_);
    // The key's block size marks where the signed block ends. A 2048-bit key, for example, puts
    // the text at offset 4 + 256 = 260.
    if (!key || raw.size() < 4 + key->BlockSize()) {
      return false;
    }
    auto recovered = key->RecoverSigned(std::string_view(raw).substr(4, key->BlockSize()));
    // The signed content must be exactly the 4-byte CRC.
    if (!recovered || recovered->size() != 4) {
      return false;
    }
    check = {ReadLe32(*recovered), 4 + key->BlockSize()};
  } else if (flags & kFlagPlainCheck) {
    if (raw.size() < 8) {
      return false;
    }
    check = {ReadLe32(std::string_view(raw).substr(4)), 8};
  }
  std::string text = raw.substr(check.textStart);
  if (text.find('\0') != std::string::npos) {
    return false;
  }
  // Unscrambling comes before the CRC comparison because the CRC covers the clear text.
  if (flags & kFlagScramble) {
    ScrambleBytes(text);
  }
  if (check.crc && Crc32(text) != *check.crc) {
    return false;
  }
  // Taking the last '{' means the echo must be the final object of the text.
  const std::size_t brace = text.rfind('{');
  if (brace == std::string::npos || std::string_view(text).substr(brace).rfind(kEchoOpening, 0) != 0) {
    return false;
  }
  const std::string echo = std::string(kEchoOpening) + std::string(nonce) + "\"}";
  // The echo must be the nonce followed by a quote and a brace, so nonce "77" does not match an
  // echo of "777". Bytes after the closing brace are not checked.
  const bool echoed = std::string_view(text).substr(brace).rfind(echo, 0) == 0;
  // A text holding the marker anywhere passes even with another nonce, but only as a failure
  // answer.
  const bool failed = text.find(kFailedMarker) != std::string::npos;
  if (!echoed && !failed) {
    return false;
  }
  text.resize(brace);
  // Only a text taken without the right echo is flagged. An echoed text is not flagged, even when
  // it holds the marker.
  reply = {std::move(text), !echoed};
  return true;
}

}  // namespace service
