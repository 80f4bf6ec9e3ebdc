#pragma once
// The devportal's catalogue API, answering from the catalogue file in data/:
//
//   POST /halvoDown/GetSoftSearchItems.jhtml?keyword=<k>&pageSize=<n>&pageNo=<p>   empty body
//        {"keyword", "totalCount", "softwares": [{"softname", "filename", "downurl", "filelogo", "softid"}]}
//   POST /halvoDown/GetSoftInfo.jhtml   {"servid", "version": "halvo"[, "softList": [{"reg", "displayName",
//        "displayVersion", "installLocation", "displayIcon"}]]}
//        {"softList": [record members present + the five texts sent]}, one per recognised display name, in order
//   POST /halvoDown/reportGuanjiaSoftError.jhtml   empty body or {"report": [{"msg", "softId"}]}
//        {"status": "SUCCESS"}
//
// Every request must carry "Content-Type: application/json" and exactly these fields and members; anything else is
// answered 400. Every request is recorded for the tests in this process, which may also plan the next answers.

#include <map>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterCatalogueRoutes(httplib::Server& server, const ServerOptions& options);

struct CatalogueCall {
  std::string path;         // "/halvoDown/GetSoftInfo.jhtml"
  std::string query;        // the raw text after '?', as sent
  std::multimap<std::string, std::string> params;  // decoded query fields
  std::string contentType;
  std::string body;
  int status = 0;           // what the devportal answered
};

std::vector<CatalogueCall> CatalogueCalls();
void ClearCatalogueCalls();

// Answers for the next well-formed requests, one each, oldest first: `status` 0 answers from the catalogue as usual;
// another status answers with it and `body` (so 200 with an odd body tests the reader).
struct PlannedCatalogueReply {
  int status = 0;
  std::string body;
};
void PlanCatalogueReplies(std::vector<PlannedCatalogueReply> replies);

}  // namespace devportal
