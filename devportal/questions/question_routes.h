#pragma once
// The question catalogue behind the feedback window, answering from data/questions.json:
//
//   POST /norvasen/QuestionCatList.jhtml?siteId=<id>       empty body   {"list": [{"name", "id"}]}
//   POST /norvasen/getQuestionWithCat.jhtml?catId=<id>     empty body   {"list": [{"title", "content"}]}
//
// A category it does not know has no questions ({"list": []}). Every request must carry "Content-Type:
// application/json", an empty body and exactly its one field (a number); anything else is answered 400. Requests
// are recorded for the tests in this process, which may also plan the next answers: any status and body, late, or
// held back until the test lets them go.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterQuestionRoutes(httplib::Server& server, const ServerOptions& options);

struct QuestionCall {
  std::string path;
  std::multimap<std::string, std::string> params;
  std::string contentType;
  std::string body;
  int status = 0;
};

std::vector<QuestionCall> QuestionCalls();
void ClearQuestionCalls();

// Answers for the next well-formed requests, one each, oldest first.
struct PlannedQuestionReply {
  int status = 0;    // 0: the catalogue's own answer
  std::string body;  // with another status: the body answered
  std::chrono::milliseconds delay{0};
  bool held = false;  // answered only once ReleaseHeldQuestionReplies is called (or after a minute)
};
void PlanQuestionReplies(std::vector<PlannedQuestionReply> replies);
// Lets every held answer go, and those planned later too, until the next plan. Call before the server stops.
void ReleaseHeldQuestionReplies();

}  // namespace devportal
