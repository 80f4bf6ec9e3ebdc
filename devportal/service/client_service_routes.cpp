/*
 * Fakes the signed client service and the updater download for tests, keeping recorded calls and
 * test-set answers in one process-wide state under one mutex. HandleCall takes the mode and path
 * from the URL, unpacks the v_ parameter with the test codec and records the call. It then builds
 * the answer text from the state and packs it as the mode dictates. ServeUpdater returns the
 * updater bytes, counting each request and holding it while HoldClientServiceUpdater(true) is in
 * force. The codec is read from its key file once, and if it fails to load every service call
 * answers 404.
 */
#include "devportal/service/client_service_routes.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "service/base64.h"
#include "service/checksums.h"
#include "service/service_request.h"
#include "service/testing/fake_service_codec.h"

namespace devportal {
namespace {

using service::testing::FakeServiceCodec;

constexpr const char* kFailed = "{\"status\":\"FAILED\"}";
// Bounds a held updater download, so a test that never releases it does not block a worker
// forever.
constexpr auto kUpdaterHoldLimit = std::chrono::seconds(60);

struct ServiceState {
  std::mutex lock;
  std::vector<ClientServiceCall> calls;
  std::string date = "2024-03-05";
  int version = 103;
  std::string updater = "#!/bin/sh\nexit 0\n";
  // While empty, updater-http builds its plain address from the request's Host.
  std::string plainOrigin;
  int updaterDownloads = 0;
  bool holdUpdater = false;
  std::condition_variable updaterReleased;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

std::optional<FakeServiceCodec> LoadCodec() {
  std::ifstream in(VZ_SERVICE_TEST_KEY_FILE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto codec = FakeServiceCodec::FromPrivateKeyPem(text.str());
  if (!codec) {
    std::fprintf(stderr, "devportal: the client service's test key did not load\n");
  }
  return codec;
}

const std::optional<FakeServiceCodec>& Codec() {
  static const std::optional<FakeServiceCodec> codec = LoadCodec();
  return codec;
}

const FakeServiceCodec& StrangerCodec() {
  // Generated on first use only, for other-key replies.
  static const FakeServiceCodec codec = FakeServiceCodec::Generate(1024);
  return codec;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  // Eight uppercase hex digits, zero-padded: 0x1A gives "0000001A".
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The version answer's "baseurl" and "files" members for the mode (the state's lock held). The listed path
// starts with '/' and the base ends with one: the program drops one of them at the seam.
std::string UpdaterMembers(const ServiceState& state, const std::string& mode, const std::string& host) {
  std::string base = "https://" + host + "/updates/";
  std::string url = "/AutoUpdater.exe";
  std::uint32_t crc = service::Crc32(state.updater);
  const std::string plainBase = (state.plainOrigin.empty() ? "http://" + host : state.plainOrigin) + "/updates/";
  if (mode == "updater-http") {
    base = plainBase;
  } else if (mode == "updater-redirect-http") {
    base = "https://" + host + "/";
    // The base becomes the host root so the listed path reaches the redirect route, whose target
    // is the file's plain address.
    url = "/test/redirect/302?to=" + plainBase + "AutoUpdater.exe";
  } else if (mode == "updater-wrong-crc") {
    // Flipping the lowest bit always yields a CRC the file does not have.
    crc ^= 1u;
  } else if (mode == "updater-missing") {
    url = "/missing.exe";
  }
  const std::string crcMember = mode == "updater-no-crc" ? "" : ",\"crc32\":\"" + Hex32(crc) + "\"";
  const std::string updater = "{\"name\":\"AutoUpdater.exe\",\"url\":\"" + url + "\"" + crcMember + "}";
  // readme.txt is always listed first, with crc32 "0".
  return "\"baseurl\":\"" + base + "\",\"files\":[{\"name\":\"readme.txt\",\"url\":\"/readme.txt\",\"crc32\":\"0\"}" +
         (mode == "updater-none" ? "" : "," + updater) + "]";
}

std::string AnswerText(const std::string& path, const std::string& mode, const std::string& host) {
  auto& state = State();
  // Held for the whole build, because UpdaterMembers reads the state without locking it.
  std::lock_guard guard(state.lock);
  if (path == "client/getinitparams") {
    return "{\"status\":\"SUCCESS\",\"initparams\":{\"curdate\":\"" + state.date + "\"}}";
  }
  if (path == "client/queryversion") {
    return "{\"status\":\"SUCCESS\",\"version\":" + std::to_string(state.version) + "," +
           UpdaterMembers(state, mode, host) + "}";
  }
  // Any other path the route matches, such as zqrclient/reportlog, gets a bare success.
  return "{\"status\":\"SUCCESS\"}";
}

// The reply body for the mode. Flags follow the request's (a signed request gets a signed reply).
std::string PackAnswer(const FakeServiceCodec& codec, const std::string& mode, std::uint32_t flags,
                       const std::string& text, const std::string& nonce) {
  if (mode == "failed") {
    return kFailed;
  }
  if (mode == "failed-success") {
    // Drops the closing brace and appends a detail member, giving
    // {"status":"SUCCESS",...,"detail":{"status":"FAILED"}}, sent unpacked.
    return text.substr(0, text.size() - 1) + ",\"detail\":" + kFailed + "}";
  }
  if (mode == "unsigned") {
    // Both variants derive from the request's flags: unsigned clears the value-4 bit and sets the
    // value-2 bit, and unchecked keeps only the value-1 bit.
    return codec.PackReply((flags & ~4u) | 2u, text, nonce);
  }
  if (mode == "unchecked") {
    return codec.PackReply(flags & 1u, text, nonce);
  }
  if (mode == "wrong-nonce") {
    return codec.PackReply(flags, text, nonce + "1");
  }
  if (mode == "other-key") {
    return StrangerCodec().PackReply(flags, text, nonce);
  }
  if (mode == "oversized") {
    // The padding alone is kMaxReplyBytes long, so the packed reply exceeds that limit while
    // staying well formed.
    const std::string padding(service::kMaxReplyBytes, 'x');
    return codec.PackReply(flags, text.substr(0, text.size() - 1) + ",\"padding\":\"" + padding + "\"}", nonce);
  }
  std::string body = codec.PackReply(flags, text, nonce);
  if (mode == "tampered") {
    std::string raw = service::Base64Decode(body);
    // The byte is changed in the decoded form and re-encoded, so the Base64 stays valid and only
    // the reply's check can catch it.
    raw[raw.size() - 1] ^= 0x01;
    body = service::Base64Encode(raw);
  } else if (mode == "cut-short") {
    // Keeps the first half of the encoded text, still sent as a complete HTTP answer.
    body.resize(body.size() / 2);
  }
  return body;
}

// Query values as a service reads them: '+' is a blank, "%XX" a byte.
std::map<std::string, std::string> FormDecoded(const std::map<std::string, std::string>& raw) {
  std::map<std::string, std::string> decoded;
  // auto copies each pair, so the edits touch only the copy. '+' becomes a blank before
  // percent-decoding, so "a+b%2B" becomes "a b+".
  for (auto [name, value] : raw) {
    for (char& c : value) {
      if (c == '+') {
        c = ' ';
      }
    }
    decoded[name] = service::testing::PercentDecode(value);
  }
  return decoded;
}

void Record(ClientServiceCall call) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.calls.push_back(std::move(call));
}

void HandleCall(const httplib::Request& request, httplib::Response& response) {
  // matches[1] is empty when the URL has no mode segment.
  const std::string mode = request.matches[1];
  const std::string path = request.matches[2];
  const auto& codec = Codec();
  // Checked before unpacking, so not-found answers 404 whatever the request carries.
  if (mode == "not-found" || !codec) {
    response.status = 404;
    return;
  }
  auto unpacked = request.has_param("v_") ? codec->UnpackRequest(request.get_param_value("v_")) : std::nullopt;
  // A missing v_, or one that does not unpack, is refused with 400 and not recorded.
  if (!unpacked) {
    response.status = 400;
    response.set_content("bad request", "text/plain");
    return;
  }
  Record({path, mode, unpacked->flags, unpacked->query, FormDecoded(unpacked->params)});
  // An absent nonce is echoed as empty.
  const std::string nonce = unpacked->params.count("nonce") ? unpacked->params.at("nonce") : "";
  // Passing the Host header makes the listed updater addresses point at the listener that was
  // asked.
  const std::string text = AnswerText(path, mode, request.get_header_value("Host"));
  response.set_content(PackAnswer(*codec, mode, unpacked->flags, text, nonce), "text/plain");
}

void ServeUpdater(const httplib::Request& /*request*/, httplib::Response& response) {
  auto& state = State();
  std::unique_lock guard(state.lock);
  // Counted before any hold, so a held download already shows in ClientServiceUpdaterDownloads.
  ++state.updaterDownloads;
  // wait_for releases the lock while waiting and rechecks holdUpdater on each wake-up; once the
  // limit passes, the bytes are served anyway.
  state.updaterReleased.wait_for(guard, kUpdaterHoldLimit, [&state] { return !state.holdUpdater; });
  response.set_content(state.updater, "application/octet-stream");
}

}  // namespace

void RegisterClientServiceRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  // The program's base address ends in '/' and its paths start with one: the paths arrive as "//client/...".
  server.Get(R"(/(?:mode/([a-z-]+)/)?/*((?:client|zqrclient)/[A-Za-z]+))", HandleCall);
  // Any run of slashes is accepted before and after "updates".
  server.Get(R"(/+updates/+AutoUpdater\.exe)", ServeUpdater);
}

std::vector<ClientServiceCall> ClientServiceCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Returns a copy taken under the lock.
  return state.calls;
}

void ClearClientServiceCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.calls.clear();
}

void SetClientServiceDate(std::string date) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.date = std::move(date);
}

void SetClientServiceVersion(int version) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.version = version;
}

void SetClientServiceUpdater(std::string bytes) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.updater = std::move(bytes);
}

void SetClientServicePlainOrigin(std::string origin) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.plainOrigin = std::move(origin);
}

void HoldClientServiceUpdater(bool hold) {
  auto& state = State();
  {
    std::lock_guard guard(state.lock);
    state.holdUpdater = hold;
  }
  // Notified after the lock is dropped; each woken waiter rechecks holdUpdater itself.
  state.updaterReleased.notify_all();
}

int ClientServiceUpdaterDownloads() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  return state.updaterDownloads;
}

}  // namespace devportal
