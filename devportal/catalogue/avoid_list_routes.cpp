/*
 * Serves the avoid-list route from one process-wide state. Each request bumps a counter and pops
 * the oldest planned reply if there is one, otherwise serving the file. The test helpers read,
 * reset or extend that state under the same lock.
 */
#include "devportal/catalogue/avoid_list_routes.h"

#include <httplib.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

namespace devportal {
namespace {

constexpr const char* kAvoidListPath = "/chengchuanguanjia/sjhl.json";

struct AvoidListState {
  std::mutex lock;
  int requests = 0;
  std::deque<PlannedCatalogueReply> planned;
};

AvoidListState& State() {
  static AvoidListState state;
  return state;
}

std::string FileText() {
  // Read fresh on every request; a file that cannot be opened yields an empty body with status
  // 200.
  std::ifstream in(VZ_AVOID_LIST_FILE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next planned answer, or the file.
PlannedCatalogueReply NextAnswer() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Counted before the queue is looked at, so planned answers and file answers count alike.
  ++state.requests;
  if (state.planned.empty()) return {0, std::string()};
  PlannedCatalogueReply answer = state.planned.front();
  state.planned.pop_front();
  return answer;
}

}  // namespace

void RegisterAvoidListRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Get(kAvoidListPath, [](const httplib::Request& /*request*/, httplib::Response& response) {
    const PlannedCatalogueReply answer = NextAnswer();
    response.status = answer.status == 0 ? 200 : answer.status;
    // Planned bodies are also labelled application/json, whatever they hold.
    response.set_content(answer.status == 0 ? FileText() : answer.body, "application/json");
  });
}

int AvoidListRequests() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  return state.requests;
}

void ClearAvoidListRequests() {
  auto& state = State();
  std::lock_guard guard(state.lock);
  state.requests = 0;
  state.planned.clear();
}

void PlanAvoidListReplies(std::vector<PlannedCatalogueReply> replies) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // Appends behind replies still queued rather than replacing them.
  for (PlannedCatalogueReply& reply : replies) state.planned.push_back(std::move(reply));
}

}  // namespace devportal
