/*
 * A test double of the client service: each request's "v_" value is unpacked with the test key,
 * recorded, optionally held, then answered with the scripted text packed as the request's flags
 * ask. All state sits in one shared State guarded by its mutex, which the route closures keep
 * alive.
 */
#include "service/testing/scripted_client_service.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace service::testing {
namespace {

constexpr auto kHoldLimit = std::chrono::seconds(60);

// An unreadable key file gives empty text, so the codec is absent and every request is answered
// 400.
std::optional<FakeServiceCodec> LoadTestKey() {
  std::ifstream in(VZ_SERVICE_TEST_KEY_FILE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return FakeServiceCodec::FromPrivateKeyPem(text.str());
}

}  // namespace

struct ScriptedClientService::State {
  const std::optional<FakeServiceCodec> codec = LoadTestKey();
  std::mutex lock;
  std::condition_variable released;
  std::string answer = "{\"status\":\"SUCCESS\"}";
  bool hold = false;
  std::vector<UnpackedRequest> calls;

  void Serve(const httplib::Request& request, httplib::Response& response) {
    auto unpacked = codec && request.has_param("v_") ? codec->UnpackRequest(request.get_param_value("v_"))
                                                     : std::nullopt;
    if (!unpacked) {
      response.status = 400;
      return;
    }
    std::unique_lock guard(lock);
    calls.push_back(*unpacked);
    // The call is recorded before waiting. wait_for drops the lock while blocked, so Hold,
    // SetAnswer and Calls still run, and after kHoldLimit the answer goes out even if still held.
    released.wait_for(guard, kHoldLimit, [this] { return !hold; });
    const auto nonce = unpacked->params.find("nonce");
    response.set_content(codec->PackReply(unpacked->flags, answer,
                                          nonce == unpacked->params.end() ? "" : nonce->second),
                         "text/plain");
  }
};

ScriptedClientService::ScriptedClientService() : state_(std::make_shared<State>()) {}

ScriptedClientService::~ScriptedClientService() { Hold(false); }

devportal::RouteModule ScriptedClientService::Routes() const {
  // Captures the shared State, not this, so the routes may outlive the object.
  return [state = state_](httplib::Server& server, const devportal::ServerOptions&) {
    // Matches for example "/scripted/zqrclient/reportlog": one or more slashes, either name, then
    // letters only.
    server.Get(R"(/scripted/+(?:client|zqrclient)/[A-Za-z]+)",
               [state](const httplib::Request& request, httplib::Response& response) {
                 state->Serve(request, response);
               });
  };
}

void ScriptedClientService::SetAnswer(std::string text) {
  std::lock_guard guard(state_->lock);
  state_->answer = std::move(text);
}

void ScriptedClientService::Hold(bool hold) {
  {
    std::lock_guard guard(state_->lock);
    state_->hold = hold;
  }
  state_->released.notify_all();
}

std::vector<UnpackedRequest> ScriptedClientService::Calls() const {
  std::lock_guard guard(state_->lock);
  return state_->calls;
}

}  // namespace service::testing
