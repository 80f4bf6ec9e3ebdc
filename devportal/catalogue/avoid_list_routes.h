#pragma once
// The portal's avoid list, "GET /chengchuanguanjia/sjhl.json": the file in data/ ({"ids":[N,...]}), or the answers
// a test planned. Every request is counted for the tests in this process.

#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterAvoidListRoutes(httplib::Server& server, const ServerOptions& options);

int AvoidListRequests();
// Forgets the count and any planned answers.
void ClearAvoidListRequests();
// Answers for the next requests, oldest first: status 0 serves the file; another status answers with its body.
void PlanAvoidListReplies(std::vector<PlannedCatalogueReply> replies);

}  // namespace devportal
