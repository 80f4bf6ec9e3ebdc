/*
 * Answers the two catalogue POST routes from a JSON file read once, and records every request in
 * process-wide state that tests read and clear. Serve runs each request through its answer
 * function, which checks the lone numeric field and builds the reply. It then records the request
 * and lets ApplyPlan replace or delay the answer from a queue of planned replies.
 * PlanQuestionReplies fills that queue and rearms the release signal. ReleaseHeldQuestionReplies
 * raises the signal and empties the queue, so it has to run before a server stop that joins
 * handlers still waiting.
 */
#include "devportal/questions/question_routes.h"

#include <httplib.h>
#include <jsoncpp/json/reader.h>
#include <jsoncpp/json/writer.h>

#include <charconv>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>

#include "devportal/stop_signal.h"

namespace devportal {
namespace {

constexpr const char* kCategoriesPath = "/norvasen/QuestionCatList.jhtml";
constexpr const char* kQuestionsPath = "/norvasen/getQuestionWithCat.jhtml";
// Upper bound on a held reply, so a test that never releases one still lets its handler thread
// finish.
constexpr std::chrono::minutes kMaxHold{1};

struct Answer {
  int status = 200;
  std::string body;
};

// The mutex guards calls and planned; released is waited on outside the lock, so a held request
// does not block recording or planning by others.
struct QuestionState {
  std::mutex lock;
  std::vector<QuestionCall> calls;
  std::deque<PlannedQuestionReply> planned;
  StopSignal released;
};

// A function-local static, so every server in the process shares the same recorded calls and plan.
QuestionState& State() {
  static QuestionState state;
  return state;
}

// {"categories": [{"id", "name", "questions": [{"title", "content"}]}]}
const Json::Value& Catalogue() {
  // Parsed on first use only, with thread-safe static initialisation. A missing, malformed or
  // category-less file yields an empty categories array, so both routes then answer {"list": []}.
  static const Json::Value catalogue = [] {
    Json::Value root;
    std::ifstream file(VZ_QUESTIONS_FILE, std::ios::binary);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!file || !Json::parseFromStream(builder, file, &root, &errors) || !root["categories"].isArray()) {
      root = Json::Value(Json::objectValue);
      root["categories"] = Json::Value(Json::arrayValue);
    }
    return root;
  }();
  return catalogue;
}

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

Answer BadRequest(const std::string& why) { return {400, "bad request: " + why + "\n"}; }

std::optional<long long> ParseNumber(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12a" stops early, and "" or an out-of-range value sets an
  // error, so each gives nullopt; "-5" is accepted.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The request's one field as a number, or the reason it is refused.
std::optional<long long> OnlyNumberField(const httplib::Request& request, const std::string& field, Answer& refusal) {
  // Checks run in this order and the first failure sets the refusal. The header must equal
  // "application/json" exactly, so a charset suffix is refused.
  if (request.get_header_value("Content-Type") != "application/json") {
    refusal = BadRequest("Content-Type: application/json");
  } else if (!request.body.empty()) {
    refusal = BadRequest("no body");
  } else if (request.params.size() != 1 || request.params.count(field) != 1) {
    refusal = BadRequest("exactly the field " + field);
  } else if (const auto number = ParseNumber(request.get_param_value(field))) {
    return number;
  } else {
    refusal = BadRequest(field + " must be a number");
  }
  return std::nullopt;
}

Answer AnswerCategories(const httplib::Request& request) {
  Answer refusal;
  if (!OnlyNumberField(request, "siteId", refusal)) return refusal;
  Json::Value reply(Json::objectValue);
  reply["list"] = Json::Value(Json::arrayValue);
  // Only name and id are copied, in file order; the questions stay out of this reply.
  for (const Json::Value& category : Catalogue()["categories"]) {
    Json::Value entry(Json::objectValue);
    entry["name"] = category["name"];
    entry["id"] = category["id"];
    reply["list"].append(entry);
  }
  return {200, WriteCompact(reply)};
}

Answer AnswerQuestions(const httplib::Request& request) {
  Answer refusal;
  const auto id = OnlyNumberField(request, "catId", refusal);
  if (!id) return refusal;
  Json::Value reply(Json::objectValue);
  reply["list"] = Json::Value(Json::arrayValue);
  for (const Json::Value& category : Catalogue()["categories"]) {
    // Every category with a matching id contributes, so duplicate ids concatenate their questions;
    // no match leaves the list empty with status 200.
    if (category["id"].asLargestInt() != *id) continue;
    for (const Json::Value& question : category["questions"]) {
      Json::Value entry(Json::objectValue);
      entry["title"] = question["title"];
      entry["content"] = question["content"];
      reply["list"].append(entry);
    }
  }
  return {200, WriteCompact(reply)};
}

// A well-formed request takes the next planned answer, if a test planned one, and waits as it says.
void ApplyPlan(Answer& answer) {
  // Refused requests neither take a plan nor wait on one, so a plan is spent only by well-formed
  // requests.
  if (answer.status != 200) return;
  QuestionState& state = State();
  PlannedQuestionReply planned;
  {
    std::lock_guard guard(state.lock);
    if (state.planned.empty()) return;
    // The entry is copied out and popped under the lock; the wait below happens unlocked.
    planned = state.planned.front();
    state.planned.pop_front();
  }
  if (planned.held) {
    // A held reply waits until ReleaseHeldQuestionReplies raises released or kMaxHold passes; a
    // plain delay also ends early once released is raised.
    state.released.WaitFor(kMaxHold);
  } else if (planned.delay.count() > 0) {
    state.released.WaitFor(planned.delay);
  }
  // Status 0 keeps the catalogue's answer: {0, "", 300ms} returns the real list 300 ms late.
  if (planned.status != 0) answer = {planned.status, planned.body};
}

void Record(const httplib::Request& request, int status) {
  QuestionCall call{request.path, request.params, request.get_header_value("Content-Type"), request.body, status};
  QuestionState& state = State();
  std::lock_guard guard(state.lock);
  state.calls.push_back(std::move(call));
}

void Serve(const httplib::Request& request, httplib::Response& response, Answer (*answerFor)(const httplib::Request&)) {
  Answer answer = answerFor(request);
  // Recorded before ApplyPlan, so a held request shows in QuestionCalls while still unanswered,
  // and the recorded status is the catalogue's, not the planned one.
  Record(request, answer.status);
  ApplyPlan(answer);
  response.status = answer.status;
  // Only a 200 is labelled JSON; a planned 500 body goes out as text/plain.
  response.set_content(answer.body, answer.status == 200 ? "application/json" : "text/plain");
}

}  // namespace

void RegisterQuestionRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Post(kCategoriesPath, [](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, AnswerCategories);
  });
  server.Post(kQuestionsPath, [](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, AnswerQuestions);
  });
}

std::vector<QuestionCall> QuestionCalls() {
  QuestionState& state = State();
  std::lock_guard guard(state.lock);
  // Returns a copy taken under the lock.
  return state.calls;
}

void ClearQuestionCalls() {
  QuestionState& state = State();
  std::lock_guard guard(state.lock);
  state.calls.clear();
}

void PlanQuestionReplies(std::vector<PlannedQuestionReply> replies) {
  QuestionState& state = State();
  std::lock_guard guard(state.lock);
  // Replaces any unused entries rather than appending to them, and Reset rearms the signal so new
  // holds wait again.
  state.planned.assign(replies.begin(), replies.end());
  state.released.Reset();
}

void ReleaseHeldQuestionReplies() {
  QuestionState& state = State();
  // Raised before the lock is taken and left raised until the next plan, so waiting handlers and
  // later planned ones pass straight through. Clearing the queue gives later requests the
  // catalogue's own answer.
  state.released.Raise();
  std::lock_guard guard(state.lock);
  state.planned.clear();
}

}  // namespace devportal
