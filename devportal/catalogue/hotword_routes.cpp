/*
 * Serves the portal's hot-word file and a picture route whose bytes fail to decode. Each GET of
 * the hot-word path is recorded, then answered from the next planned reply or, when none is
 * queued, from the data file with "{host}" replaced by the request's Host header. The records and
 * the queue live in one process-wide state behind a mutex, so test threads and server threads can
 * read, clear and plan while requests run.
 */
#include "devportal/catalogue/hotword_routes.h"

#include <httplib.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

namespace devportal {
namespace {

// One instance per process; both the record of calls and the queue of planned answers are read and
// changed only while holding `lock`.
struct HotwordState {
  std::mutex lock;
  std::vector<HotwordCall> calls;
  std::deque<PlannedCatalogueReply> planned;
};

// A function-local static, built on first use; C++ makes that first construction safe across
// threads.
HotwordState& State() {
  static HotwordState state;
  return state;
}

// The file is read again on every request, so edits to it show up at once; a file that cannot be
// opened yields empty text. The search resumes past the inserted host, so a host that itself
// contains "{host}" is never replaced again.
std::string FileText(const std::string& host) {
  std::ifstream in(VZ_HOTWORD_FILE, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static constexpr std::string_view kHostMark = "{host}";
  for (auto at = text.find(kHostMark); at != std::string::npos; at = text.find(kHostMark, at + host.size())) {
    text.replace(at, kHostMark.size(), host);
  }
  return text;
}

// Records the call and takes the next planned answer; status 0 means the file.
PlannedCatalogueReply NextAnswer(const httplib::Request& request) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // The call is recorded before a planned answer is taken, so calls answered with a planned status
  // are counted too.
  state.calls.push_back({request.method, request.get_header_value("Content-Type")});
  // An empty queue gives status 0, which the route answers with the file.
  if (state.planned.empty()) return {0, std::string()};
  PlannedCatalogueReply answer = state.planned.front();
  state.planned.pop_front();
  return answer;
}

}  // namespace

void RegisterHotwordRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Get(kHotwordPath, [](const httplib::Request& request, httplib::Response& response) {
    const PlannedCatalogueReply answer = NextAnswer(request);
    // A planned status is sent together with its planned body; the content type is JSON in both
    // cases.
    response.status = answer.status == 0 ? 200 : answer.status;
    response.set_content(answer.status == 0 ? FileText(request.get_header_value("Host")) : answer.body,
                         "application/json");
  });
  // This route is neither recorded nor plannable; it answers the same bytes every time.
  server.Get(kBrokenPicturePath, [](const httplib::Request&, httplib::Response& response) {
    // A PNG signature followed by text: it looks like a picture until it is decoded.
    response.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + "this is not the rest of a picture", "image/png");
  });
}

std::vector<HotwordCall> HotwordCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Returns a copy taken under the lock, so the caller never reads a vector that server threads
  // are still appending to.
  return state.calls;
}

void ClearHotwordCalls() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.calls.clear();
  state.planned.clear();
}

void PlanHotwordReplies(std::vector<PlannedCatalogueReply> replies) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // New answers go behind any that are still queued from an earlier plan.
  for (PlannedCatalogueReply& reply : replies) state.planned.push_back(std::move(reply));
}

}  // namespace devportal
