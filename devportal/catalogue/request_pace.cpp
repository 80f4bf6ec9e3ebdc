/*
 * Slows or holds requests to chosen paths before they are routed. The pre-routing handler looks up
 * the request's path in a process-wide map. While a hold matches the request, the handler waits on
 * a condition variable for at most kMaxHold, then sleeps the path's delay after releasing the
 * lock. The setters change the map under the same lock and wake every waiter, and each waiter
 * checks its hold again.
 */
#include "devportal/catalogue/request_pace.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace devportal {
namespace {

// The settings of one path. A request is held either by `held` for the whole path or by any one
// name and value pair in `heldParameters`; `waiting` counts the requests inside a hold now.
struct PathPace {
  std::chrono::milliseconds delay{0};
  bool held = false;
  std::set<std::pair<std::string, std::string>> heldParameters;  // name and value
  int waiting = 0;

  bool Holds(const httplib::Request& request) const {
    if (held) return true;
    for (const auto& [name, value] : heldParameters) {
      // has_param is checked first; the comparison uses the decoded value that httplib returns for
      // that name.
      if (request.has_param(name) && request.get_param_value(name) == value) return true;
    }
    return false;
  }
};

struct PaceState {
  std::mutex lock;
  std::condition_variable released;
  std::map<std::string, PathPace> paths;
};

PaceState& State() {
  static PaceState state;
  return state;
}

void Pace(const httplib::Request& request) {
  const std::string& path = request.path;
  auto& state = State();
  std::unique_lock guard(state.lock);
  const auto found = state.paths.find(path);
  // A path that no setter ever named passes at once, with no delay.
  if (found == state.paths.end()) return;
  // The delay is copied on arrival, so a delay changed during a hold does not affect this request.
  const std::chrono::milliseconds delay = found->second.delay;
  if (found->second.Holds(request)) {
    ++found->second.waiting;
    // The predicate is checked again after every notify. wait_for returns after kMaxHold even
    // while the hold still matches, and the request then goes on.
    state.released.wait_for(guard, kMaxHold, [&] { return !state.paths[path].Holds(request); });
    // The lock is held again here, so the count that HeldRequests reads stays consistent.
    --state.paths[path].waiting;
  }
  guard.unlock();
  // The sleep runs after the unlock, so setters and other paced requests are not blocked by it.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

}  // namespace

void RegisterRequestPaceRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    Pace(request);
    // Unhandled lets routing go on to the route that owns the path.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

void SetRequestDelay(const std::string& path, std::chrono::milliseconds delay) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  // operator[] creates the path's entry, so the path is paced from now on.
  state.paths[path].delay = delay;
}

void HoldRequests(const std::string& path, bool hold) {
  auto& state = State();
  {
    std::lock_guard guard(state.lock);
    state.paths[path].held = hold;
  }
  // The notify comes after the lock is released, so woken waiters can take the lock at once and
  // check their hold again.
  state.released.notify_all();
}

void HoldRequestsWithParameter(const std::string& path, const std::string& name, const std::string& value,
                                bool hold) {
  auto& state = State();
  {
    std::lock_guard guard(state.lock);
    auto& held = state.paths[path].heldParameters;
    if (hold) {
      // A pair that is already present is kept only once, and erasing an absent pair does nothing.
      held.emplace(name, value);
    } else {
      held.erase({name, value});
    }
  }
  state.released.notify_all();
}

int HeldRequests(const std::string& path) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  const auto found = state.paths.find(path);
  // A path that was never paced reports 0 without adding an entry.
  return found == state.paths.end() ? 0 : found->second.waiting;
}

void ClearRequestPace() {
  auto& state = State();
  {
    std::lock_guard guard(state.lock);
    // Entries stay in the map with neutral settings, and `waiting` is left as it is: each woken
    // waiter decrements its own count.
    for (auto& [path, pace] : state.paths) {
      pace.delay = std::chrono::milliseconds(0);
      pace.held = false;
      pace.heldParameters.clear();
    }
  }
  state.released.notify_all();
}

}  // namespace devportal
