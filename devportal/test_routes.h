#pragma once
// Routes under /test/ for exercising HTTP clients: any status, redirects (single, chains, loops, to any URL),
// bodies with a length, chunked or with NUL bytes, wrong lengths, dropped, slow and stalled replies, and an echo of
// the request. Every held-back reply ends when the server stops.
//
//   /test/status/<code>                 that status, with a short body
//   /test/redirect/<code>?to=<url>      that status with Location <url> and a short body (GET and POST)
//   /test/chain/<n>                     n redirects, then 200 "chain end\n"
//   /test/loop                          redirects to itself
//   /test/bytes?n=<n>                   n bytes of TestPattern, with Content-Length
//   /test/chunked?n=<n>[&drop=1]        the same bytes chunked; drop: the connection closes before the last chunk
//   /test/truncated?n=<n>&claim=<m>     announces m bytes, sends n of them and closes
//   /test/short?n=<n>&claim=<m>[&length=1]   HEAD announces m bytes; GET sends n bytes, with Content-Length n
//                                       (length=1) or with none, closing the connection after them
//   /test/slow?n=<n>&chunk=<c>&delay_ms=<d>   n bytes in blocks of c, a pause of d ms (at most 2 s) before each
//   /test/stall[?after=<n>]             answers nothing (or n bytes of n+1) until the server stops (at most 60 s)
//   /test/echo                          GET or POST: the method, the request headers, the body length, the body

#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

namespace devportal {

class StopSignal;

void RegisterTestRoutes(httplib::Server& server, StopSignal& stopping);

// The bytes /test/bytes serves from `offset` on: byte i is i % 251, so every 251st byte is NUL.
std::string TestPattern(size_t offset, size_t length);

}  // namespace devportal
