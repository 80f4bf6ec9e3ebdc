#pragma once
// Serves the files below a root folder for every GET (and HEAD) path no other route took. A path ending in '/'
// names that folder's index.html. Files are streamed in blocks, never read whole; paths that climb out of the root,
// or through a link out of it, are not found.
//
// Every file goes out with a Last-Modified date and an ETag made of its size and modification time; a request whose
// If-None-Match (or, without one, If-Modified-Since) shows the client already has it gets 304. One byte range is
// answered 206, a range past the end 416 with "Content-Range: bytes */<size>"; an If-Range that no longer matches
// turns a range request into a whole answer.

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace devportal {

void RegisterStaticFiles(httplib::Server& server, const std::filesystem::path& root);

// Serves the files below `folder` under a URL prefix ("/packages/") by the same rules, ahead of the root's files.
// A name the folder lacks is looked up in `root` (may be empty) as any other path, so the root's own folder of that
// name is not hidden. Register it before RegisterStaticFiles on the same server, which takes it into its answers to
// Range headers the library refuses early.
void RegisterStaticFolder(httplib::Server& server, const std::string& urlPrefix, const std::filesystem::path& folder,
                          const std::filesystem::path& root);

// The file a request path names below `root`, or an empty path when there is none (or it would leave the root).
std::filesystem::path ResolveStaticPath(const std::filesystem::path& root, const std::string& requestPath);

}  // namespace devportal
