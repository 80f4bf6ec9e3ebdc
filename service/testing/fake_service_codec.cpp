/*
 * Encodes and decodes the service's side of the request and reply format for tests, with an RSA
 * key pair read from PEM or generated, and shared by copies through a shared_ptr freed with
 * EVP_PKEY_free. A request is percent-decoded and Base64-decoded, then read as a 4-byte
 * little-endian flag word, an optional CRC-32 and the query. The CRC is RSA-encrypted under flag 4
 * and plain under flag 2. The query is unscrambled under flag 1 and checked against the CRC.
 * PackReply builds the same layout in reverse, signing the CRC where a request would encrypt it.
 */
#include "service/testing/fake_service_codec.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "service/base64.h"
#include "service/checksums.h"

namespace service::testing {
namespace {

struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, FreeContext>;

// Returns -1 for a non-hex digit, so PercentDecode can leave a malformed escape as it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "softid=1000&type=1" gives {softid: "1000", type: "1"}. An item without '=' maps to "",
// an empty item between "&&" gives the key "", and a repeated name keeps its last value.
std::map<std::string, std::string> SplitParams(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const std::size_t eq = item.find('=');
    params[std::string(item.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(item.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
  }
  return params;
}

}  // namespace

void FakeServiceCodec::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::optional<FakeServiceCodec> FakeServiceCodec::FromPrivateKeyPem(std::string_view pemText) {
  // The BIO reads the PEM text in place; with no password callback, parsing failure gives nullopt.
  std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (key == nullptr) {
    return std::nullopt;
  }
  return FakeServiceCodec(std::shared_ptr<EVP_PKEY>(key, Free()));
}

FakeServiceCodec FakeServiceCodec::Generate(int bits) {
  return FakeServiceCodec(std::shared_ptr<EVP_PKEY>(EVP_RSA_gen(static_cast<unsigned>(bits)), Free()));
}

std::string FakeServiceCodec::PublicKeyPem() const {
  // BIO_get_mem_data points into the BIO's own buffer, so the text is copied into the string
  // before the BIO is freed.
  std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PUBKEY(bio.get(), key_.get());
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::optional<std::string> FakeServiceCodec::Decrypt(std::string_view block) const {
  Context context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
  if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
    return std::nullopt;
  }
  // Sized to the key's modulus, for example 256 bytes for a 2048-bit key, then cut to the
  // decrypted length.
  std::string out(static_cast<std::size_t>(EVP_PKEY_get_size(key_.get())), '\0');
  std::size_t length = out.size();
  if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                       reinterpret_cast<const unsigned char*>(block.data()), block.size()) <= 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// PKCS#1 v1.5 signature padding over the bytes themselves (no digest): what the client's verify-recover undoes.
std::string FakeServiceCodec::SignRaw(std::string_view bytes) const {
  // The output is sized to one modulus; any failure in setup or signing gives an empty string.
  Context context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
  std::string out(static_cast<std::size_t>(EVP_PKEY_get_size(key_.get())), '\0');
  std::size_t length = out.size();
  if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) <= 0) {
    return {};
  }
  out.resize(length);
  return out;
}

std::optional<UnpackedRequest> FakeServiceCodec::UnpackRequest(std::string_view escapedValue) const {
  const std::string raw = Base64Decode(PercentDecode(escapedValue));
  if (raw.size() < 4) {
    return std::nullopt;
  }
  UnpackedRequest request;
  request.flags = ReadLe32(raw);
  std::optional<std::uint32_t> crc;
  std::size_t start = 4;
  // One RSA block, the size of the key's modulus, for example 256 bytes for a 2048-bit key.
  const auto blockSize = static_cast<std::size_t>(EVP_PKEY_get_size(key_.get()));
  if (request.flags & 4) {
    // Flag 4 wins over flag 2. The encrypted CRC follows the flag word and must decrypt to exactly
    // 4 bytes; with a 2048-bit key, the query starts at byte 260.
    auto plain = raw.size() >= 4 + blockSize ? Decrypt(std::string_view(raw).substr(4, blockSize)) : std::nullopt;
    if (!plain || plain->size() != 4) {
      return std::nullopt;
    }
    crc = ReadLe32(*plain);
    start = 4 + blockSize;
  } else if (request.flags & 2) {
    if (raw.size() < 8) {
      return std::nullopt;
    }
    // A plain CRC sits at offset 4, and the query starts at byte 8.
    crc = ReadLe32(std::string_view(raw).substr(4));
    start = 8;
  }
  request.query = raw.substr(start);
  // Unscrambled before the check, because the CRC covers the clear query, just as PackReply
  // computes it before scrambling.
  if (request.flags & 1) {
    ScrambleBytes(request.query);
  }
  if (crc && Crc32(request.query) != *crc) {
    return std::nullopt;
  }
  // A request with neither CRC flag is still accepted, but it is marked unchecked.
  request.checked = crc.has_value();
  request.params = SplitParams(request.query);
  return request;
}

std::string FakeServiceCodec::PackReply(std::uint32_t flags, std::string_view text, std::string_view nonce) const {
  // The nonce object is appended after the text: {"status":"SUCCESS"} with nonce n1 becomes
  // {"status":"SUCCESS"}{"nonce":"n1"}. The CRC covers both parts.
  std::string full(text);
  full += "{\"nonce\":\"";
  full += nonce;
  full += "\"}";
  std::string payload = Le32Bytes(flags);
  if (flags & 4) {
    // Under flag 4, the CRC is signed with SignRaw instead of being sent plain.
    payload += SignRaw(Le32Bytes(Crc32(full)));
  } else if (flags & 2) {
    payload += Le32Bytes(Crc32(full));
  }
  if (flags & 1) {
    ScrambleBytes(full);
  }
  payload += full;
  return Base64Encode(payload);
}

// "%2B" becomes '+'. A '%' without two hex digits after it, such as "%zz" or "%4" at the end of
// the text, is kept literally.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace service::testing
