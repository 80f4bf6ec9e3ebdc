#pragma once
// Serves the files below a root folder for every GET (and HEAD) path no other route took. Files are streamed in
// blocks, never read whole; paths that climb out of the root, or through a link out of it, are not found.

#include <filesystem>

namespace httplib {
class Server;
}

namespace devportal {

void RegisterStaticFiles(httplib::Server& server, const std::filesystem::path& root);

// The file a request path names below `root`, or an empty path when there is none (or it would leave the root).
std::filesystem::path ResolveStaticPath(const std::filesystem::path& root, const std::string& requestPath);

}  // namespace devportal
