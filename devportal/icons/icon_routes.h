#pragma once
// Pictures of the image host: "GET /icons/<name>.png" answers a 48 x 48 PNG made for that name (the catalogue's
// logos are "/icons/<softid>.png"; carousel pictures may use any such name). A name is 1 to 64 letters, digits, '-'
// or '_'; every name has its own colour, and the same name always gives the same bytes. Other names under /icons/
// are not pictures (404).

#include <string>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterIconRoutes(httplib::Server& server, const ServerOptions& options);

// The PNG bytes served for `name` (no check of the name).
std::string IconPng(const std::string& name);

inline constexpr int kIconSide = 48;

}  // namespace devportal
