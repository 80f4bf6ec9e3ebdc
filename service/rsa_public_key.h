#pragma once
// The service's RSA public key, read from its PEM public-key text. It encrypts the request checksum (PKCS#1 v1.5,
// random padding) and recovers the checksum the service signed into its reply (PKCS#1 v1.5 signature padding, no
// digest). Blocks are the key's own size.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_pkey_ctx_st EVP_PKEY_CTX;

namespace service {

class RsaPublicKey {
 public:
  // nullopt when the text is not a PEM RSA public key or its modulus is above 256 bytes. The text may end at a NUL.
  static std::optional<RsaPublicKey> FromPem(std::string_view pemText);

  // The modulus size in bytes: the length of every block.
  std::size_t BlockSize() const { return blockSize_; }
  std::optional<std::string> Encrypt(std::string_view bytes) const;
  // nullopt unless the block is exactly BlockSize() bytes and its padding checks.
  std::optional<std::string> RecoverSigned(std::string_view block) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  RsaPublicKey(std::unique_ptr<EVP_PKEY, Free> key, std::size_t blockSize);
  using InitFunction = int (*)(EVP_PKEY_CTX*);
  using OperationFunction = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*, std::size_t);
  // One PKCS#1 v1.5 operation of the key on input, its output at most a block long.
  std::optional<std::string> Run(InitFunction init, OperationFunction operation, std::string_view input) const;

  std::unique_ptr<EVP_PKEY, Free> key_;
  std::size_t blockSize_;
};

// The reply-side decryption under the name the service client uses: false when the key does not read, the block
// is not the key's size or does not check.
bool RsaPublicDecrypt(std::string_view keyText, std::string_view block, std::string& out);

}  // namespace service
