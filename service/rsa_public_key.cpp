/*
 * Wraps an OpenSSL public key that FromPem has checked to be RSA, with a modulus of at most 256
 * bytes, and runs single PKCS#1 v1.5 operations with it. Encrypt and RecoverSigned both go through
 * Run. Run builds a fresh EVP context from the stored key on each call, sets the padding and
 * writes into a buffer one block long. RsaPublicDecrypt chains FromPem and RecoverSigned for
 * callers that hold only the PEM text.
 */
#include "service/rsa_public_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace service {
namespace {

// 256 bytes is a 2048-bit modulus. It also bounds the output buffer Run allocates, since
// blockSize_ is the key size checked against this limit.
constexpr std::size_t kMaxBlockSize = 256;

struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, FreeContext>;

Context NewContext(EVP_PKEY* key) { return Context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr)); }

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void RsaPublicKey::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

RsaPublicKey::RsaPublicKey(std::unique_ptr<EVP_PKEY, Free> key, std::size_t blockSize)
    : key_(std::move(key)), blockSize_(blockSize) {}

std::optional<RsaPublicKey> RsaPublicKey::FromPem(std::string_view pemText) {
  // Cutting at the first NUL lets a key kept in a zero-filled buffer be passed whole. With no NUL,
  // find returns npos and substr keeps all of the text.
  pemText = pemText.substr(0, pemText.find('\0'));
  std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
  if (!bio) {
    return std::nullopt;
  }
  std::unique_ptr<EVP_PKEY, Free> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    // Clearing the thread's OpenSSL error queue keeps this failure from showing up later as the
    // error of another OpenSSL call.
    ERR_clear_error();
    return std::nullopt;
  }
  const int size = EVP_PKEY_get_size(key.get());
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxBlockSize) {
    return std::nullopt;
  }
  return RsaPublicKey(std::move(key), static_cast<std::size_t>(size));
}

std::optional<std::string> RsaPublicKey::Encrypt(std::string_view bytes) const {
  return Run(EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, bytes);
}

std::optional<std::string> RsaPublicKey::RecoverSigned(std::string_view block) const {
  // A signed block is exactly the modulus size, e.g. 128 bytes for a 1024-bit key, so any other
  // length is refused before OpenSSL sees it.
  if (block.size() != blockSize_) {
    return std::nullopt;
  }
  return Run(EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, block);
}

std::optional<std::string> RsaPublicKey::Run(InitFunction init, OperationFunction operation,
                                             std::string_view input) const {
  // A new context per call leaves the stored key without per-operation state, which lets these
  // const methods share it.
  Context context = NewContext(key_.get());
  if (!context || init(context.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
    ERR_clear_error();
    return std::nullopt;
  }
  // The buffer is one block long, the most one operation on this key writes. length goes in as its
  // capacity and comes back as the bytes written, e.g. 4 for a recovered checksum.
  std::string out(blockSize_, '\0');
  std::size_t length = out.size();
  if (operation(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, Bytes(input), input.size()) <= 0) {
    ERR_clear_error();
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

bool RsaPublicDecrypt(std::string_view keyText, std::string_view block, std::string& out) {
  auto key = RsaPublicKey::FromPem(keyText);
  if (!key) {
    return false;
  }
  auto recovered = key->RecoverSigned(block);
  if (!recovered) {
    return false;
  }
  out = std::move(*recovered);
  return true;
}

}  // namespace service
