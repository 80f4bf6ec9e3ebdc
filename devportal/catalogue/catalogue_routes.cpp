/*
 * Serves three POST routes of a software catalogue: keyword search, lookup of sent
 * installed-software entries, and error reports. Each route goes through Serve, which refuses
 * bodies not labelled JSON, validates the request strictly, and builds an answer. A planned reply
 * may then replace a successful answer, and the call is recorded with its final status. Calls and
 * planned replies live in one process-wide state behind a mutex, read and reset by the exported
 * helpers, and the catalogue itself is loaded once, on first use.
 */
#include "devportal/catalogue/catalogue_routes.h"

#include <httplib.h>
#include <jsoncpp/json/reader.h>
#include <jsoncpp/json/writer.h>

#include <charconv>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "devportal/catalogue/soft_catalogue.h"

namespace devportal {
namespace {

constexpr const char* kSearchPath = "/halvoDown/GetSoftSearchItems.jhtml";
constexpr const char* kSoftInfoPath = "/halvoDown/GetSoftInfo.jhtml";
constexpr const char* kErrorReportPath = "/halvoDown/reportGuanjiaSoftError.jhtml";
// Search requests with pageSize above this are refused with 400.
constexpr int kMaxPageSize = 50;

// The record members a software-information answer carries when the record has them.
constexpr const char* kRecordTexts[] = {"name", "version", "logo", "shortcomment", "mainFilename"};
constexpr const char* kRecordNumbers[] = {"softid", "versionid", "status"};
// The texts each sent entry carries, echoed in the answer.
constexpr const char* kEntryTexts[] = {"reg", "displayName", "displayVersion", "installLocation", "displayIcon"};

struct Answer {
  int status = 200;
  std::string body;
};

// calls grows with every request until ClearCatalogueCalls; planned is consumed oldest first by
// ApplyPlan.
struct CatalogueState {
  std::mutex lock;
  std::vector<CatalogueCall> calls;
  std::deque<PlannedCatalogueReply> planned;
};

CatalogueState& State() {
  static CatalogueState state;
  return state;
}

const SoftCatalogue& Catalogue() {
  // Loaded from the file named by VZ_CATALOGUE_FILE by the first request that needs it; the
  // function-local static makes that load happen once, and later callers share the same const
  // catalogue.
  static const SoftCatalogue catalogue = SoftCatalogue::Load(VZ_CATALOGUE_FILE);
  return catalogue;
}

Answer BadRequest(const std::string& why) { return {400, "bad request: " + why + "\n"}; }

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Strict JSON (no comments, nothing after the value) whose root is an object. jsoncpp throws instead of failing
// on some inputs (nesting past its depth limit): those are refused like any other malformed body.
std::optional<Json::Value> ParseObject(const std::string& body) {
  Json::CharReaderBuilder builder;
  // Strict mode also refuses duplicate keys and bare scalars at the root; arrays still pass, hence
  // the object check below.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;
  }
  if (!root.isObject()) return std::nullopt;
  return root;
}

bool HasOnlyMembers(const Json::Value& object, std::initializer_list<std::string> allowed) {
  // Only extra members fail; missing ones are left for the caller to check.
  const std::set<std::string> names(allowed);
  for (const std::string& name : object.getMemberNames()) {
    if (names.count(name) == 0) return false;
  }
  return true;
}

bool IsJsonContentType(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  // Exact and case-sensitive: "application/json" alone or followed by parameters, as in
  // "application/json; charset=utf-8"; anything else gets 400 before the route's own checks.
  return type == "application/json" || type.rfind("application/json;", 0) == 0;
}

std::optional<int> ParsePositive(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "0", "-3", "+3", " 3" and "3x" all fail, as does a value too large for int.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

bool HasExactlyFields(const httplib::Request& request, std::initializer_list<std::string> fields) {
  // params may hold a field twice, so the size check together with a count of one per field
  // rejects both duplicates and unknown fields.
  if (request.params.size() != fields.size()) return false;
  for (const std::string& field : fields) {
    if (request.params.count(field) != 1) return false;
  }
  return true;
}

Json::Value SearchHit(const Json::Value& record, const std::string& host) {
  Json::Value hit(Json::objectValue);
  hit["softname"] = RecordText(record, "name", host);
  hit["filename"] = RecordText(record, "filename", host);
  hit["downurl"] = RecordText(record, "downurl", host);
  hit["filelogo"] = RecordText(record, "logo", host);
  hit["softid"] = record["softid"];
  return hit;
}

Answer AnswerSearch(const httplib::Request& request) {
  if (!request.body.empty()) return BadRequest("the search takes no body");
  if (!HasExactlyFields(request, {"keyword", "pageSize", "pageNo"})) return BadRequest("keyword, pageSize, pageNo");
  const auto pageSize = ParsePositive(request.get_param_value("pageSize"));
  const auto pageNo = ParsePositive(request.get_param_value("pageNo"));
  if (!pageSize || !pageNo || *pageSize > kMaxPageSize) return BadRequest("page");

  const std::string keyword = request.get_param_value("keyword");
  const auto hits = Catalogue().Search(keyword);
  Json::Value reply(Json::objectValue);
  reply["keyword"] = keyword;
  reply["totalCount"] = static_cast<Json::Int>(hits.size());
  reply["softwares"] = Json::Value(Json::arrayValue);
  const std::string host = request.get_header_value("Host");
  // pageNo 3 with pageSize 20 starts at hit 40 and takes up to hit 59; a page past the end yields
  // an empty list while totalCount still gives the full number.
  const std::size_t first = static_cast<std::size_t>(*pageNo - 1) * static_cast<std::size_t>(*pageSize);
  for (std::size_t i = first; i < hits.size() && i < first + static_cast<std::size_t>(*pageSize); ++i) {
    reply["softwares"].append(SearchHit(*hits[i], host));
  }
  return {200, WriteCompact(reply)};
}

bool IsSentEntry(const Json::Value& entry) {
  // size() counts members, so an entry must hold exactly the five texts and nothing more.
  if (!entry.isObject() || entry.size() != std::size(kEntryTexts)) return false;
  for (const char* key : kEntryTexts) {
    if (!entry[key].isString()) return false;
  }
  return true;
}

bool IsSoftInfoRequest(const Json::Value& body) {
  if (!HasOnlyMembers(body, {"servid", "version", "softList"})) return false;
  if (!body["servid"].isString() || body["servid"].asString().empty()) return false;
  if (body["version"] != "halvo") return false;
  if (!body.isMember("softList")) return true;
  const Json::Value& list = body["softList"];
  if (!list.isArray()) return false;
  for (const Json::Value& entry : list) {
    if (!IsSentEntry(entry)) return false;
  }
  return true;
}

Json::Value RecognisedEntry(const Json::Value& record, const Json::Value& sent, const std::string& host) {
  Json::Value entry(Json::objectValue);
  for (const char* key : kRecordTexts) {
    // Only members the record has are copied, texts through RecordText and numbers as stored; the
    // five sent texts are then echoed unchanged.
    if (record.isMember(key)) entry[key] = RecordText(record, key, host);
  }
  for (const char* key : kRecordNumbers) {
    if (record.isMember(key)) entry[key] = record[key];
  }
  for (const char* key : kEntryTexts) entry[key] = sent[key];
  return entry;
}

Answer AnswerSoftInfo(const httplib::Request& request) {
  if (!request.params.empty()) return BadRequest("no query fields");
  const auto body = ParseObject(request.body);
  if (!body || !IsSoftInfoRequest(*body)) return BadRequest("servid, version \"halvo\" and softList of five texts");
  Json::Value reply(Json::objectValue);
  reply["softList"] = Json::Value(Json::arrayValue);
  const std::string host = request.get_header_value("Host");
  // Sent entries whose displayName the catalogue does not know are left out, so the reply can be
  // shorter than the list sent; a request without softList gets an empty one.
  for (const Json::Value& sent : (*body)["softList"]) {
    if (const Json::Value* record = Catalogue().FindByDisplayName(sent["displayName"].asString())) {
      reply["softList"].append(RecognisedEntry(*record, sent, host));
    }
  }
  return {200, WriteCompact(reply)};
}

bool IsReportItem(const Json::Value& item) {
  // A size of 2 forbids any member besides msg and softId.
  return item.isObject() && item.size() == 2 && item["msg"].isString() && item["softId"].isInt();
}

Answer AnswerErrorReport(const httplib::Request& request) {
  if (!request.params.empty()) return BadRequest("no query fields");
  // A pass with nothing to report still posts, with an empty body.
  if (!request.body.empty()) {
    const auto body = ParseObject(request.body);
    // A non-empty body must be an object whose only member, report, is an array; an empty array is
    // accepted.
    if (!body || !HasOnlyMembers(*body, {"report"}) || !(*body)["report"].isArray()) return BadRequest("report");
    for (const Json::Value& item : (*body)["report"]) {
      if (!IsReportItem(item)) return BadRequest("report items of msg and softId");
    }
  }
  return {200, "{\"status\":\"SUCCESS\"}"};
}

// A well-formed request takes the next planned answer, if a test planned one.
void ApplyPlan(Answer& answer) {
  // Only requests that passed validation consume a plan, so refused ones leave the queue for the
  // next good request.
  if (answer.status != 200) return;
  auto& state = State();
  std::lock_guard guard(state.lock);
  if (state.planned.empty()) return;
  const PlannedCatalogueReply planned = state.planned.front();
  state.planned.pop_front();
  // A planned status of 0 is spent on this request but leaves the real answer in place.
  if (planned.status != 0) answer = {planned.status, planned.body};
}

void Record(const httplib::Request& request, int status) {
  CatalogueCall call;
  call.path = request.path;
  const auto mark = request.target.find('?');
  // query keeps the raw text after '?', while params holds the fields as parsed.
  call.query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
  call.params = request.params;
  call.contentType = request.get_header_value("Content-Type");
  call.body = request.body;
  // The final status, after any planned replacement.
  call.status = status;
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.calls.push_back(std::move(call));
}

void Serve(const httplib::Request& request, httplib::Response& response, Answer (*answerFor)(const httplib::Request&)) {
  // A wrong Content-Type never reaches the route's checks and never spends a plan.
  Answer answer = IsJsonContentType(request) ? answerFor(request) : BadRequest("Content-Type: application/json");
  ApplyPlan(answer);
  Record(request, answer.status);
  response.status = answer.status;
  // Successful answers, planned ones included, are labelled JSON; every other status goes out as
  // plain text.
  response.set_content(answer.body, answer.status == 200 ? "application/json" : "text/plain");
}

}  // namespace

void RegisterCatalogueRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Post(kSearchPath, [](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, AnswerSearch);
  });
  server.Post(kSoftInfoPath, [](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, AnswerSoftInfo);
  });
  server.Post(kErrorReportPath, [](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, AnswerErrorReport);
  });
}

std::vector<CatalogueCall> CatalogueCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Returned by copy, so the caller can read it while requests keep arriving.
  return state.calls;
}

void ClearCatalogueCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.calls.clear();
  // Also drops planned replies not yet used.
  state.planned.clear();
}

void PlanCatalogueReplies(std::vector<PlannedCatalogueReply> replies) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Replaces any replies still queued, unlike the avoid list's planner, which appends.
  state.planned.assign(replies.begin(), replies.end());
}

}  // namespace devportal
