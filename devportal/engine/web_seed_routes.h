#pragma once
// What the download engine needs from the portal: a small file, and a torrent of it whose web seed is that file on
// the same server, so the engine completes a torrent download on loopback without any peer or tracker.
//   GET /engine/webseed-demo.txt          the file (a single byte range answered with 206, a bad one with 416)
//   GET /engine/webseed-demo.txt.torrent  its torrent; the web seed is the file's URL on the scheme and host the
//                                         request came by

#include <string>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;
struct TorrentSpec;

inline constexpr char kWebSeedFileName[] = "webseed-demo.txt";
inline constexpr char kWebSeedFilePath[] = "/engine/webseed-demo.txt";
inline constexpr char kWebSeedTorrentPath[] = "/engine/webseed-demo.txt.torrent";

// The file's bytes: numbered text lines, about seven pieces of 16 KiB, the last a short one.
const std::string& WebSeedPayload();
// The torrent served for a server reached at `origin` ("https://127.0.0.1:4443").
TorrentSpec WebSeedTorrentSpec(const std::string& origin);

void RegisterWebSeedRoutes(httplib::Server& server, const ServerOptions& options);

}  // namespace devportal
