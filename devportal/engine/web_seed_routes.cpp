/*
 * Serves a generated text file that honours byte ranges, and a torrent for that file whose web
 * seed is the file's own URL on this server. The file's bytes come from one static payload that
 * both routes share, so the torrent's piece digests always describe the bytes the file route
 * sends. The origin is taken from each request's Host header, so the seed URL names the address
 * the client reached.
 */
#include "devportal/engine/web_seed_routes.h"

#include <httplib.h>

#include "devportal/byte_range.h"
#include "devportal/engine/torrent_file.h"

namespace devportal {
namespace {

constexpr std::size_t kPieceLength = 16384;
constexpr int kLineCount = 6000;

std::string MakePayload() {
  std::string payload;
  for (int line = 1; line <= kLineCount; ++line) payload += "web seed line " + std::to_string(line) + "\n";
  return payload;
}

std::string OriginOf(const httplib::Request& request) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // request.ssl exists only in builds with OpenSSL, hence the guard; otherwise the scheme is
  // always http.
  const bool tls = request.ssl != nullptr;
#else
  const bool tls = false;
#endif
  return std::string(tls ? "https://" : "http://") + request.get_header_value("Host");
}

void ServeFile(const httplib::Request& request, httplib::Response& response) {
  const std::string& payload = WebSeedPayload();
  // The library would apply the ranges it parsed itself; the answer is planned here instead.
  const_cast<httplib::Request&>(request).ranges.clear();
  const ByteRange range = request.has_header("Range")
                              ? PlanByteRange(request.get_header_value("Range"), payload.size())
                              : ByteRange{};
  response.set_header("Accept-Ranges", "bytes");
  switch (range.kind) {
    case ByteRange::Kind::Whole:
      response.set_content(payload, "text/plain");
      return;
    case ByteRange::Kind::Part:
      response.status = 206;
      // For first 100 and length 50, this gives "bytes 100-149/112893".
      response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                               std::to_string(range.first + range.length - 1) + "/" +
                                               std::to_string(payload.size()));
      response.set_content(payload.substr(range.first, range.length), "text/plain");
      return;
    case ByteRange::Kind::Unsatisfiable:
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(payload.size()));
      return;
  }
}

}  // namespace

const std::string& WebSeedPayload() {
  // Built once, on first use; both routes read these same bytes.
  static const std::string payload = MakePayload();
  return payload;
}

TorrentSpec WebSeedTorrentSpec(const std::string& origin) {
  // The URL is the origin plus the file path, so a client that follows it reaches the same
  // listener that served the torrent.
  return TorrentSpec{kWebSeedFileName, WebSeedPayload(), kPieceLength, origin + kWebSeedFilePath};
}

void RegisterWebSeedRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Get(kWebSeedFilePath, ServeFile);
  server.Get(kWebSeedTorrentPath, [](const httplib::Request& request, httplib::Response& response) {
    // The torrent is built for every request, since the origin in its url-list depends on the Host
    // header.
    response.set_content(MakeSingleFileTorrent(WebSeedTorrentSpec(OriginOf(request))), "application/x-bittorrent");
  });
}

}  // namespace devportal
