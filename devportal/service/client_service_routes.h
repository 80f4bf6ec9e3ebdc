#pragma once
// The devportal's client service: the signed endpoints the program calls at start-up and for its usage events and
// feedback. Requests are checked (CRC, and the RSA block with the test key pair) and replies signed as the real
// service does. A base address with "/mode/<mode>/" in front of the paths makes the service misbehave on purpose:
//
//   failed        the FAILED status in clear
//   unsigned      a reply with a plain CRC instead of the signed one
//   unchecked     a reply with no check at all
//   tampered      a signed reply with one text byte changed afterwards
//   wrong-nonce   a signed reply echoing another nonce
//   other-key     a reply signed with a key the program does not know
//   not-found     status 404
//   failed-success  in clear, an answer full of success members that also carries the FAILED status
//   cut-short     a signed reply of which only the first half arrives (a complete HTTP answer)
//   oversized     a signed, well-formed reply larger than any answer the program takes
//
// The version answer lists the updater file "/updates/AutoUpdater.exe" (served with its bytes by any listener)
// with its CRC-32, at the https address of the listener that was asked. Modes of the listing, otherwise answered
// as a well-behaved reply:
//
//   updater-http       the same file at a plain-http address (the plain origin set by the test)
//   updater-redirect-http  an https address that redirects to that plain-http address
//   updater-wrong-crc  a CRC-32 the file does not have
//   updater-missing    a path that answers 404
//   updater-none       no updater in "files"
//   updater-no-crc     the updater listed without its "crc32"
//
// Endpoints: /client/getinitparams, /client/queryversion, /zqrclient/reportlog, /zqrclient/feedback. Every request
// that unpacked is recorded for the tests in this process.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterClientServiceRoutes(httplib::Server& server, const ServerOptions& options);

struct ClientServiceCall {
  std::string path;   // "client/getinitparams", ...
  std::string mode;   // "" for a well-behaved reply
  std::uint32_t flags = 0;
  std::string query;  // the query as it arrived, unscrambled
  std::map<std::string, std::string> params;  // values URL-decoded ("%XX", '+' a blank): raw code-page bytes
};

// The calls received so far (oldest first), and forgetting them.
std::vector<ClientServiceCall> ClientServiceCalls();
void ClearClientServiceCalls();

// The client service's answers, set by tests: the current service date and the newest program version.
void SetClientServiceDate(std::string date);
void SetClientServiceVersion(int version);
// The updater file's bytes, and the origin ("http://host:port") of the plain listener for "updater-http".
void SetClientServiceUpdater(std::string bytes);
void SetClientServicePlainOrigin(std::string origin);
// How many times the updater file was asked for (counted on arrival).
int ClientServiceUpdaterDownloads();
// While held, requests for the updater file wait (at most 60 s) before they are answered.
void HoldClientServiceUpdater(bool hold);

}  // namespace devportal
