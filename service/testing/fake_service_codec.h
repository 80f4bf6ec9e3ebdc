#pragma once
// The service's side of the signed exchange, for the devportal and the tests: unpacks a request's "v_" value with
// the service's private key and packs replies, signed or deliberately not.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace service::testing {

struct UnpackedRequest {
  std::uint32_t flags = 0;
  bool checked = false;         // a CRC was present and matched
  std::string query;            // unscrambled, raw code-page bytes
  std::map<std::string, std::string> params;
};

class FakeServiceCodec {
 public:
  // nullopt when the text is not a PEM RSA private key.
  static std::optional<FakeServiceCodec> FromPrivateKeyPem(std::string_view pemText);
  // A fresh key pair of the given size.
  static FakeServiceCodec Generate(int bits);

  std::string PublicKeyPem() const;

  // The value of "v_" as it arrived in the address (escaped); nullopt when it does not unpack or its CRC fails.
  std::optional<UnpackedRequest> UnpackRequest(std::string_view escapedValue) const;

  // A reply body: text followed by the echo of nonce, packed with flags (bit 4 signs the CRC with the key).
  std::string PackReply(std::uint32_t flags, std::string_view text, std::string_view nonce) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  explicit FakeServiceCodec(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::optional<std::string> Decrypt(std::string_view block) const;
  std::string SignRaw(std::string_view bytes) const;

  std::shared_ptr<EVP_PKEY> key_;
};

// "%XX" sequences decoded (all of them; '+' stays).
std::string PercentDecode(std::string_view text);

}  // namespace service::testing
