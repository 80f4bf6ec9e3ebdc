#pragma once
// The portal's hot-word file, "GET /chengchuanguanjia/hotword2023.json": the file in data/ with "{host}" standing for
// the host the request was sent to, or the answers a test planned. Every request is recorded for the tests in this
// process. Beside it, "GET /chengchuanguanjia/hotword-broken.png" answers bytes that are no picture, for logos that
// arrive broken.

#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterHotwordRoutes(httplib::Server& server, const ServerOptions& options);

inline constexpr const char* kHotwordPath = "/chengchuanguanjia/hotword2023.json";
inline constexpr const char* kBrokenPicturePath = "/chengchuanguanjia/hotword-broken.png";

struct HotwordCall {
  std::string method;
  std::string contentType;
};

std::vector<HotwordCall> HotwordCalls();
// Forgets the calls and any planned answers.
void ClearHotwordCalls();
// Answers for the next requests, oldest first: status 0 serves the file; another status answers with its body.
void PlanHotwordReplies(std::vector<PlannedCatalogueReply> replies);

}  // namespace devportal
