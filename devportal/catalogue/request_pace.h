#pragma once
// Slow or held answers of chosen devportal paths, for tests of clients that must not wait on a slow peer: a request
// to a paced path waits its planned time (or, while the path is held, until it is released) before the route that
// owns the path answers it as usual. A hold lasts at most kMaxHold; release everything before the server stops, or
// its stop waits for the held requests.

#include <chrono>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

inline constexpr std::chrono::seconds kMaxHold{20};

// Installs the pacing in front of every route of the server (its pre-routing step).
void RegisterRequestPaceRoutes(httplib::Server& server, const ServerOptions& options);

// Each request to `path` waits `delay` (until changed; zero ends it).
void SetRequestDelay(const std::string& path, std::chrono::milliseconds delay);
// While held, requests to `path` wait; releasing lets every waiting one go on.
void HoldRequests(const std::string& path, bool hold);
// The same for the requests to `path` whose query parameter `name` is `value` only (a decoded value: one keyword
// of the search, say), while others pass.
void HoldRequestsWithParameter(const std::string& path, const std::string& name, const std::string& value, bool hold);
// How many requests to `path` are waiting in a hold now.
int HeldRequests(const std::string& path);
// Ends every delay and hold.
void ClearRequestPace();

}  // namespace devportal
