// Feeds arbitrary answers to the reply decoder, as a request with an encrypted check and as one without.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/service_request.h"

namespace {

// Installed once into the static request below and never changed.
constexpr const char* kKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC64X48hUn9X48lLCHV+VyIqP7e\n"
    "Y+EA5qgj11JzCPJH6cuWkSILcMm7lk98HrzKZWqkpncc9+UB6yKKGbeUF4j2XHjy\n"
    "zvHHDfE/sp/TP+bWp7h8DhYeRSFPFsbv83GPrPllxIef3K/Wm04FzVi5yLezUhsX\n"
    "G72/1mtiCdMkS1tKBwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the key is set up once and reused for every fuzz input.
  static service::CServiceRequest request = [] {
    service::CServiceRequest r;
    r.SetServiceKey(kKey);
    return r;
  }();
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  service::ServiceReply reply;
  // The same body goes through both check modes, and the reply object is shared between them. The
  // results are ignored, because only crashes matter here.
  request.DecodeReply(service::kFlagScramble | service::kFlagEncryptedCheck, "123456784242", body, reply);
  request.DecodeReply(service::kFlagScramble | service::kFlagPlainCheck, "123456784242", body, reply);
  return 0;
}
