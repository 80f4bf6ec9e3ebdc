/*
 * Serves /test/ routes that put HTTP clients through controlled behaviour: chosen statuses,
 * redirects, and TestPattern bodies sent with a length, chunked, cut short, slowed or held back.
 * Numbers come from the path or the query through SizeParam and StatusFromPath, which fall back or
 * clamp instead of failing. Streaming routes give httplib content providers that write pattern
 * bytes from the offset httplib passes in. Slow and stalled replies wait on the StopSignal, which
 * their handlers hold by reference, so it must outlive the server.
 */
#include "devportal/test_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "devportal/stop_signal.h"

namespace devportal {

namespace {

// Caps size parameters at 4 GiB unless the caller passes a lower limit.
constexpr size_t kMaxBytes = size_t{4} << 30;
constexpr size_t kPatternBlock = 64 * 1024;
constexpr auto kStallLimit = std::chrono::seconds(60);
constexpr size_t kMaxDelayMs = 2000;

// A missing, non-numeric, negative, overflowing or trailing-text value gives the fallback, and a
// number that parses is clamped to limit: n=12abc gives the fallback, and n=9999999999 becomes
// 4294967296.
size_t SizeParam(const httplib::Request& request, const char* name, size_t fallback, size_t limit = kMaxBytes) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return std::min(value, limit);
}

// The route's regex admits only digits; a code outside 100–599, or one too long to parse (which
// leaves status at 0), becomes 400, so /test/status/42 answers 400.
int StatusFromPath(const httplib::Request& request) {
  int status = 0;
  const std::string text = request.matches[1];
  std::from_chars(text.data(), text.data() + text.size(), status);
  return status >= 100 && status <= 599 ? status : 400;
}

// Writes TestPattern bytes [offset, end) in blocks; false once the client went away.
bool WritePattern(size_t offset, size_t end, httplib::DataSink& sink) {
  while (offset < end) {
    const size_t length = std::min(end - offset, kPatternBlock);
    const std::string block = TestPattern(offset, length);
    if (!sink.write(block.data(), block.size())) return false;
    offset += length;
  }
  return true;
}

void Status(const httplib::Request& request, httplib::Response& response) {
  response.status = StatusFromPath(request);
  response.set_content("status " + std::to_string(response.status) + "\n", "text/plain");
}

// Location is whatever "to" holds, any URL, and empty when the query has none.
void Redirect(const httplib::Request& request, httplib::Response& response) {
  response.status = StatusFromPath(request);
  response.set_header("Location", request.get_param_value("to"));
  response.set_content("redirecting\n", "text/plain");
}

// Each step redirects to a chain one shorter: /test/chain/3 gives 302 to 2, then 1, then 0, which
// answers 200; digits too long to parse leave left at 0.
void Chain(const httplib::Request& request, httplib::Response& response) {
  const std::string text = request.matches[1];
  size_t left = 0;
  std::from_chars(text.data(), text.data() + text.size(), left);
  if (left == 0) {
    response.set_content("chain end\n", "text/plain");
    return;
  }
  response.status = 302;
  response.set_header("Location", "/test/chain/" + std::to_string(left - 1));
  response.set_content("redirecting\n", "text/plain");
}

// Always 302 to itself, so only the client's own redirect limit ends it.
void Loop(const httplib::Request&, httplib::Response& response) {
  response.status = 302;
  response.set_header("Location", "/test/loop");
  response.set_content("redirecting\n", "text/plain");
}

// Announces n bytes with Content-Length (0 when n is missing); each call writes at most one block
// from httplib's offset, and httplib calls again until the length is reached.
void Bytes(const httplib::Request& request, httplib::Response& response) {
  const size_t total = SizeParam(request, "n", 0);
  response.set_content_provider(total, "application/octet-stream",
                                [](size_t offset, size_t length, httplib::DataSink& sink) {
                                  return WritePattern(offset, offset + std::min(length, kPatternBlock), sink);
                                });
}

// With drop=1 the provider returns false after the data instead of finishing, so the terminating
// zero-length chunk is never sent.
void Chunked(const httplib::Request& request, httplib::Response& response) {
  const size_t total = SizeParam(request, "n", 0);
  const bool drop = request.get_param_value("drop") == "1";
  response.set_chunked_content_provider("application/octet-stream",
                                        [total, drop](size_t offset, httplib::DataSink& sink) {
                                          if (!WritePattern(offset, total, sink)) return false;
                                          if (drop) return false;  // no last chunk: the reply is cut short
                                          sink.done();
                                          return true;
                                        });
}

// claim is raised to at least n+1 so the announced length always exceeds what is sent:
// n=10&claim=5 announces 11 and sends 10.
void Truncated(const httplib::Request& request, httplib::Response& response) {
  const size_t sent = SizeParam(request, "n", 0);
  const size_t claimed = std::max(SizeParam(request, "claim", sent + 1), sent + 1);
  response.set_content_provider(claimed, "application/octet-stream",
                                [sent](size_t offset, size_t, httplib::DataSink& sink) {
                                  WritePattern(offset, sent, sink);
                                  return false;  // closes the connection short of the announced length
                                });
}

// The size query hears one length and the download gets a shorter body: with its own smaller length, or with no
// length and the connection closed after it.
void Short(const httplib::Request& request, httplib::Response& response) {
  const size_t sent = SizeParam(request, "n", 0);
  const size_t claimed = SizeParam(request, "claim", sent + 1);
  // Used only for the lengthless GET: writes all n bytes in one call and finishes.
  const auto provider = [sent](size_t offset, httplib::DataSink& sink) {
    if (!WritePattern(offset, sent, sink)) return false;
    sink.done();
    return true;
  };
  // HEAD gets only the announced length and no body.
  if (request.method == "HEAD") {
    response.set_header("Content-Length", std::to_string(claimed));
  } else if (request.get_param_value("length") == "1") {
    response.set_content_provider(sent, "application/octet-stream",
                                  [sent](size_t offset, size_t, httplib::DataSink& sink) {
                                    return WritePattern(offset, sent, sink);
                                  });
  } else {
    response.set_content_provider("application/octet-stream", provider);
  }
}

// The method, each received header as "Name: value" on its own line, the body's length, a blank
// line, then the raw body.
void Echo(const httplib::Request& request, httplib::Response& response) {
  std::string text = "method: " + request.method + "\n";
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
  text += "body-length: " + std::to_string(request.body.size()) + "\n\n" + request.body;
  response.set_content(text, "text/plain");
}

httplib::Server::Handler Slow(StopSignal& stopping) {
  return [&stopping](const httplib::Request& request, httplib::Response& response) {
    const size_t total = SizeParam(request, "n", 0);
    // chunk is at least 1 so every call moves forward; delay_ms defaults to 100 and is capped at
    // 2000.
    const size_t chunk = std::max<size_t>(SizeParam(request, "chunk", 1024), 1);
    const auto delay = std::chrono::milliseconds(SizeParam(request, "delay_ms", 100, kMaxDelayMs));
    response.set_content_provider(total, "application/octet-stream",
                                  [&stopping, chunk, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                                    // Waits before every block and gives up once the server is
                                    // stopping: n=3000, chunk=1024 sends 1024, 1024 and 952 bytes
                                    // after three 100 ms pauses.
                                    if (stopping.WaitFor(delay)) return false;
                                    return WritePattern(offset, offset + std::min(length, chunk), sink);
                                  });
  };
}

httplib::Server::Handler Stall(StopSignal& stopping) {
  return [&stopping](const httplib::Request& request, httplib::Response& response) {
    // Without after, holds the request for up to 60 s or until the server stops, then answers 503
    // with no body.
    if (!request.has_param("after")) {
      stopping.WaitFor(kStallLimit);
      response.status = 503;
      return;
    }
    const size_t sent = SizeParam(request, "after", 0);
    response.set_content_provider(sent + 1, "application/octet-stream",
                                  [&stopping, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                    // The first call writes all n bytes at once; the next starts
                                    // at offset n, only waits, then closes without the announced
                                    // last byte.
                                    if (offset < sent) return WritePattern(offset, sent, sink);
                                    stopping.WaitFor(kStallLimit);
                                    return false;
                                  });
  };
}

}  // namespace

// Each byte depends only on its absolute offset, so any slice can be checked alone: offset 250,
// length 3 gives bytes 250, 0, 1.
std::string TestPattern(size_t offset, size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((offset + i) % 251);
  return bytes;
}

void RegisterTestRoutes(httplib::Server& server, StopSignal& stopping) {
  server.Get(R"(/test/status/(\d+))", Status);
  server.Post(R"(/test/status/(\d+))", Status);
  server.Get(R"(/test/redirect/(\d+))", Redirect);
  server.Post(R"(/test/redirect/(\d+))", Redirect);
  server.Get(R"(/test/chain/(\d+))", Chain);
  server.Get("/test/loop", Loop);
  server.Get("/test/bytes", Bytes);
  server.Get("/test/chunked", Chunked);
  server.Get("/test/truncated", Truncated);
  server.Get("/test/short", Short);
  server.Get("/test/slow", Slow(stopping));
  server.Get("/test/stall", Stall(stopping));
  // Any path below it stalls too, so a client whose base address is /test/stall/ never gets an answer.
  server.Get(R"(/test/stall/.*)", Stall(stopping));
  server.Get("/test/echo", Echo);
  server.Post("/test/echo", Echo);
}

}  // namespace devportal
