#pragma once
// A client service whose answers a test writes, for what the devportal's well-behaved service never sends: any
// answer text, signed as the request asks, and answers held back until the test lets them go. Routes are under
// "/scripted/" (aim the request layer at TlsUrl("/scripted/")); every request that unpacks with the test key is
// recorded when it arrives, before any holding.

#include <memory>
#include <string>
#include <vector>

#include "devportal/portal_server.h"
#include "service/testing/fake_service_codec.h"

namespace service::testing {

class ScriptedClientService {
 public:
  // Signs with the test key pair of service/testdata (the key the program trusts by default).
  ScriptedClientService();
  // Lets every held answer go.
  ~ScriptedClientService();
  ScriptedClientService(const ScriptedClientService&) = delete;
  ScriptedClientService& operator=(const ScriptedClientService&) = delete;

  // The route module to add to a devportal before it starts; it may outlive this object.
  devportal::RouteModule Routes() const;

  // The text answered from now on (the echo object is appended when it is packed).
  void SetAnswer(std::string text);
  // While held, answers wait (at most a minute) before they go out. Release before the server stops.
  void Hold(bool hold);

  std::vector<UnpackedRequest> Calls() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace service::testing
