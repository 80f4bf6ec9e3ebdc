/*
 * Drives CHttpClient against a local portal server with TLS and plain listeners, a test CA and
 * extra routes that count hits or hold replies back. Each test builds clients through Prepare,
 * which trusts only the test CA, and checks results, responses and what a RecordingSink saw.
 * Stalled or held transfers run on their own threads and are ended through a sink's progress
 * answer or a thread stop request. Suite-wide statics keep the server, its file root, the hit and
 * hold counters and the release signal for the held replies.
 */
#include "foundation/net/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devportal/portal_server.h"
#include "devportal/silent_listener.h"
#include "devportal/stop_signal.h"
#include "devportal/test_certificates.h"
#include "devportal/test_routes.h"
#include "foundation/net/curl_global.h"
#include "platform/thread/thread_handle.h"
#include "testing/eventually.h"

namespace {

using devportal::TestPattern;

// A sink that records what the client does to it and answers as told.
class RecordingSink : public IQDownloadFile {
 public:
  // Counts every Open, so tests can check that Run opens the sink at most once.
  int Open() override {
    ++opens;
    return openResult;
  }
  int Seek(uint32_t) override { return 0; }
  // Keeps the bytes even when told to fail, so tests can see what arrived before the refusal.
  int Write(const void* data, uint32_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return writeResult;
  }
  int Close() override {
    ++closes;
    return 0;
  }
  int OnProgress(double ratio) override {
    ratios.push_back(ratio);
    // Records how much had been written when each ratio came, so the ratio can be checked against
    // the bytes seen.
    bytesAtProgress.push_back(bytes.size());
    return progressResult;
  }

  int openResult = 0;
  int writeResult = 0;
  int progressResult = 0;
  int opens = 0;
  int closes = 0;
  std::string bytes;
  std::vector<double> ratios;
  std::vector<size_t> bytesAtProgress;  // what had been written when each ratio came
};

// A URL as one query value.
std::string Escaped(const std::string& url) {
  // Percent-encodes the whole URL so that it survives as one query value; curl_free releases
  // libcurl's buffer once it is copied into the returned string.
  std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, url.data(), static_cast<int>(url.size())),
                                                      &curl_free);
  return escaped.get();
}

// Trusts the test CA only, with time-outs short enough for tests.
void Prepare(CHttpClient& client, HttpRequestKind kind, const std::string& url) {
  client.kind = kind;
  client.url = url;
  // Explicit verification with the test CA's bundle, so that the loopback server's certificate is
  // trusted while a wrong host or an untrusted issuer still fails.
  client.useTlsDefaults = false;
  client.caBundlePath = devportal::CertificateFile("ca.pem").string();
  // Short enough that a hung test fails in seconds rather than in the client's default of
  // thousands.
  client.connectTimeout = 10;
  client.totalTimeout = 30;
}

class StringSource : public IHttpUploadSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  size_t Read(char* buffer, size_t size) override {
    // Example: an 11-byte text goes out in reads of 3, 3, 3 and 2 bytes, then 0 ends the chunked
    // body.
    const size_t n = std::min({size, text_.size() - at_, size_t{3}});  // small pieces: several reads
    text_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CurlGlobalInit());
    // Reset before the server starts, so that each /hold handler waits until TearDownTestSuite
    // raises the signal.
    release_.Reset();
    // A random suffix keeps parallel runs from sharing or deleting each other's root.
    root_ = std::filesystem::temp_directory_path() / ("net-test-root-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_ / "files");
    // The static file route serves this file: its 200000 bytes are checked byte for byte in
    // StaticFilesAreServedWholeAndSized.
    std::ofstream(root_ / "files" / "blob.bin", std::ios::binary) << TestPattern(0, 200000);
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = root_;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes([](httplib::Server& server, const devportal::ServerOptions&) {
      server.Get("/hits", [](const httplib::Request&, httplib::Response& response) {
        // Any hit shows that a request reached the plain listener; the protocol and sink tests
        // expect this to stay 0.
        ++hits_;
        response.set_content("hit\n", "text/plain");
      });
      // Takes the request and holds the answer back until the suite ends.
      const auto hold = [](const httplib::Request&, httplib::Response& response) {
        // Lets a test wait until the request is inside the server before it asks the client to
        // stop.
        ++held_;
        // Bounded at 60 seconds so that a handler still ends if the release never comes.
        release_.WaitFor(std::chrono::seconds(60));
        response.status = 503;
      };
      server.Get("/hold", hold);
      server.Post("/hold", hold);
    });
    ASSERT_TRUE(portal_->Start());
  }
  static void TearDownTestSuite() {
    // Raised before the server goes away, so that held handlers return and the server can shut
    // down.
    release_.Raise();
    portal_.reset();
    std::filesystem::remove_all(root_);
  }

  static int DownloadInto(RecordingSink& sink, const std::string& path) {
    CHttpClient client;
    Prepare(client, HttpRequestKind::Download, Tls(path));
    client.sink = &sink;
    const int result = client.Perform();
    // A download goes to the sink only; a non-empty response here would mean its bytes went to
    // both places.
    EXPECT_TRUE(client.response.empty()) << path;
    return result;
  }
  static std::string Tls(const std::string& path) { return portal_->TlsUrl(path); }
  static std::string Plain(const std::string& path) { return portal_->PlainUrl(path); }

  static std::filesystem::path root_;
  static std::unique_ptr<devportal::PortalServer> portal_;
  static std::atomic<int> hits_;
  static std::atomic<int> held_;
  static devportal::StopSignal release_;
};

std::filesystem::path HttpClientTest::root_;
std::unique_ptr<devportal::PortalServer> HttpClientTest::portal_;
std::atomic<int> HttpClientTest::hits_{0};
std::atomic<int> HttpClientTest::held_{0};
devportal::StopSignal HttpClientTest::release_;

// One success case per kind, each on its own client, with bodies that contain NUL bytes.
TEST_F(HttpClientTest, EachKindAnswersZeroWithItsResponse) {
  // The length argument keeps the NUL byte that a plain literal would end at.
  const std::string body("a=1\0b=2", 7);
  {
    CHttpClient client;
    Prepare(client, HttpRequestKind::Get, Tls("/test/bytes?n=1000"));
    EXPECT_EQ(client.Perform(), 0);
    EXPECT_EQ(client.response, TestPattern(0, 1000));  // NUL bytes included
  }
  {
    CHttpClient client;
    Prepare(client, HttpRequestKind::Post, Tls("/test/echo"));
    client.headers.Append("Content-Type: application/json");
    client.requestBody = body;
    EXPECT_EQ(client.Perform(), 0);
    EXPECT_NE(client.response.find("method: POST\n"), std::string::npos);
    EXPECT_NE(client.response.find("User-Agent: Mozilla/4.0\n"), std::string::npos);
    EXPECT_NE(client.response.find("Accept: */*\n"), std::string::npos);
    EXPECT_NE(client.response.find("Content-Type: application/json\n"), std::string::npos);
    // The echo ends with the body length and the body itself, so this shows that all 7 bytes went
    // out, NUL included.
    EXPECT_TRUE(client.response.ends_with("body-length: 7\n\n" + body));
  }
  {
    CHttpClient client;
    Prepare(client, HttpRequestKind::Head, Tls("/test/bytes?n=1000"));
    EXPECT_EQ(client.Perform(), 0);
    EXPECT_TRUE(client.response.starts_with("HTTP/1.1 200")) << client.response;
    EXPECT_NE(client.response.find("Content-Length: 1000\r\n"), std::string::npos);
    // The header block ends with its blank line and has no body behind it.
    EXPECT_TRUE(client.response.ends_with("\r\n\r\n"));
  }
  {
    RecordingSink sink;
    EXPECT_EQ(DownloadInto(sink, "/test/bytes?n=300000"), 0);
    EXPECT_EQ(sink.bytes, TestPattern(0, 300000));
    EXPECT_EQ(sink.opens, 1);
    EXPECT_EQ(sink.closes, 1);
    ASSERT_FALSE(sink.ratios.empty());
    // The last progress call comes once every announced byte has arrived.
    EXPECT_DOUBLE_EQ(sink.ratios.back(), 1.0);
  }
  {
    StringSource source(std::string("upload\0body", 11));
    CHttpClient client;
    Prepare(client, HttpRequestKind::MultipartUpload, Tls("/test/echo"));
    client.uploadSource = &source;
    EXPECT_EQ(client.Perform(), 0);
    // The 28 bytes are the 17-byte "body-length: 11\n\n" and the 11 bytes sent.
    EXPECT_TRUE(client.response.ends_with(std::string("body-length: 11\n\nupload\0body", 28))) << client.response;
  }
}

// The cap counts what the client keeps: the body for GET, POST and downloads, the header text for HEAD.
TEST_F(HttpClientTest, AnAnswerPastTheCapFailsAndOneAtTheCapIsKept) {
  // Each case names a kind and a path, and whether MAXFILESIZE rejects the answer on its announced
  // length.
  struct Case {
    HttpRequestKind kind;
    const char* path;
    bool refusedBeforeTheBody;  // the answer announces a length past the cap
  };
  const Case cases[] = {
      {HttpRequestKind::Get, "/test/bytes?n=300000", true},
      {HttpRequestKind::Get, "/test/chunked?n=300000", false},
      {HttpRequestKind::Download, "/test/bytes?n=300000", true},
      {HttpRequestKind::Download, "/test/chunked?n=300000", false},
      {HttpRequestKind::Download, "/test/redirect/302?to=/test/bytes%3Fn%3D300000", true},
      {HttpRequestKind::Post, "/test/status/200", true},
      // The file a HEAD asks about is far larger than its header text: only the text counts.
      {HttpRequestKind::Head, "/test/bytes?n=300000", false},
  };
  for (const Case& c : cases) {
    size_t answerSize = 0;
    {
      RecordingSink sink;
      CHttpClient uncapped;
      Prepare(uncapped, c.kind, Tls(c.path));
      uncapped.sink = &sink;
      ASSERT_EQ(uncapped.Perform(), 0) << c.path;
      answerSize = c.kind == HttpRequestKind::Download ? sink.bytes.size() : uncapped.response.size();
      // Needing more than 1 byte keeps cap - 1 above 0, since a cap of 0 would mean no cap at all.
      ASSERT_GT(answerSize, 1u) << c.path;
    }
    // A cap equal to the measured size must pass and one byte less must fail, which pins the
    // comparison as "past the cap".
    for (const size_t cap : {answerSize, answerSize - 1}) {
      const bool fits = cap == answerSize;
      RecordingSink sink;
      CHttpClient client;
      Prepare(client, c.kind, Tls(c.path));
      client.sink = &sink;
      client.maxResponseBytes = cap;
      EXPECT_EQ(client.Perform(), fits ? 0 : CURLE_FILESIZE_EXCEEDED) << c.path << " cap " << cap;
      if (fits) {
        const std::string& kept = c.kind == HttpRequestKind::Download ? sink.bytes : client.response;
        EXPECT_EQ(kept.size(), answerSize) << c.path;
        continue;
      }
      EXPECT_TRUE(client.response.empty()) << c.path;
      // A chunked answer may deliver up to the cap before the next block is refused, but never
      // more.
      EXPECT_LE(sink.bytes.size(), cap) << c.path;
      if (c.refusedBeforeTheBody) {
        // An announced length past the cap is refused before any body byte reaches the sink.
        EXPECT_TRUE(sink.bytes.empty()) << c.path;
      }
    }
  }
}

TEST_F(HttpClientTest, StaticFilesAreServedWholeAndSized) {
  RecordingSink sink;
  EXPECT_EQ(DownloadInto(sink, "/files/blob.bin"), 0);
  EXPECT_EQ(sink.bytes, TestPattern(0, 200000));
  EXPECT_DOUBLE_EQ(sink.ratios.back(), 1.0);

  CHttpClient head;
  Prepare(head, HttpRequestKind::Head, Tls("/files/blob.bin"));
  EXPECT_EQ(head.Perform(), 0);
  EXPECT_NE(head.response.find("Content-Length: 200000\r\n"), std::string::npos) << head.response;

  CHttpClient missing;
  Prepare(missing, HttpRequestKind::Get, Tls("/files/nothing.bin"));
  // A missing file shows up as the HTTP status, not as a libcurl code.
  EXPECT_EQ(missing.Perform(), 404);
}

// A sink that tells when the first bytes arrived (or the transfer ended without any), and that refuses to go on
// once asked to stop, as a download worker does when its task is cancelled.
class FirstBytesSink : public RecordingSink {
 public:
  // Tells on the first write, before the bytes are recorded.
  int Write(const void* data, uint32_t size) override {
    Tell();
    return RecordingSink::Write(data, size);
  }
  int Close() override {
    // Close also tells, so WaitForBytes returns rather than waiting its full bound when a transfer
    // ends without data.
    Tell();
    return RecordingSink::Close();
  }
  int OnProgress(double ratio) override {
    RecordingSink::OnProgress(ratio);
    // A refusal from OnProgress is how a test ends a download the server will never finish.
    return stop ? 1 : 0;
  }
  // True when bytes came (or the transfer ended) within a bound far above any loaded machine's delay.
  bool WaitForBytes() { return arrived_.wait_for(std::chrono::seconds(60)) == std::future_status::ready; }

  std::atomic<bool> stop{false};

 private:
  void Tell() {
    // The exchange lets only the first caller set the promise, which may be set just once.
    if (!told_.exchange(true)) promise_.set_value();
  }
  std::atomic<bool> told_{false};
  std::promise<void> promise_;
  // Declared after promise_, so that the promise exists when this initialiser takes its future.
  std::future<void> arrived_ = promise_.get_future();
};

// A download on its own thread, of a reply that stalls (/test/stall?after=100: 100 bytes, then nothing).
struct StalledDownload {
  // The transfer starts at construction; the test then waits on the sink for its first bytes.
  explicit StalledDownload(const std::string& url) {
    transfer = std::thread([this, url] {
      CHttpClient client;
      Prepare(client, HttpRequestKind::Download, url);
      // Far longer than any test waits, so that only a stop request or the server ends the
      // transfer.
      client.totalTimeout = 120;
      client.sink = &sink;
      result = client.Perform();
    });
  }
  // A test that ends early still ends its transfer, through a stop request.
  ~StalledDownload() {
    // The stop flag makes the next progress call abort, so the join cannot wait on a server that
    // never sends.
    sink.stop = true;
    if (transfer.joinable()) transfer.join();
  }
  int Finish() {
    // After this join the thread is no longer joinable, so the destructor only sets the flag.
    transfer.join();
    return result;
  }

  FirstBytesSink sink;
  int result = -1;
  std::thread transfer;
};

TEST_F(HttpClientTest, StoppingThePortalReleasesAHeldReply) {
  devportal::ServerOptions options = devportal::LoopbackOptions();
  // A port of -1 leaves out the plain listener; only TLS is needed here.
  options.plainPort = -1;
  devportal::PortalServer server(options);
  ASSERT_TRUE(server.Start());
  StalledDownload download(server.TlsUrl("/test/stall?after=100"));
  const bool arrived = download.sink.WaitForBytes();
  // Stopping the server while the reply is held must end the client's transfer rather than leave
  // it waiting.
  server.Stop();
  EXPECT_NE(download.Finish(), 0);
  EXPECT_TRUE(arrived);
  // Exactly the 100 bytes sent before the stall were written, and the sink was still closed once.
  EXPECT_EQ(download.sink.bytes, TestPattern(0, 100));
  EXPECT_EQ(download.sink.closes, 1);
}

TEST_F(HttpClientTest, ThePortalKeepsAnsweringWhileManyRepliesStall) {
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = -1;
  devportal::PortalServer server(options);
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<StalledDownload>> stalled;
  // Twelve held replies at once check that stalled connections do not block the server from
  // answering a new request.
  for (int i = 0; i < 12; ++i) {
    stalled.push_back(std::make_unique<StalledDownload>(server.TlsUrl("/test/stall?after=100")));
  }
  // Every download must have its first bytes before the extra request, so that all twelve are
  // stalled at that point.
  for (auto& download : stalled) EXPECT_TRUE(download->sink.WaitForBytes());

  CHttpClient client;
  Prepare(client, HttpRequestKind::Get, server.TlsUrl("/test/bytes?n=3"));
  EXPECT_EQ(client.Perform(), 0);
  EXPECT_EQ(client.response, TestPattern(0, 3));

  for (auto& download : stalled) download->sink.stop = true;
  // Each one ends through its sink's progress refusal, not through a server error.
  for (auto& download : stalled) EXPECT_EQ(download->Finish(), CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(HttpClientTest, AStopRequestEndsAStalledDownload) {
  StalledDownload download(Tls("/test/stall?after=100"));
  const bool arrived = download.sink.WaitForBytes();
  download.sink.stop = true;  // the server holds the rest back: only the progress callback can end the transfer
  EXPECT_EQ(download.Finish(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_TRUE(arrived);
  EXPECT_EQ(download.sink.bytes, TestPattern(0, 100));
  EXPECT_EQ(download.sink.closes, 1);
}

// What a transfer on a worker thread left behind; shared with the thread, which may outlive a failing test.
struct WorkerTransfer {
  // Starts at -1 so that a thread that never finished is not mistaken for a result.
  std::atomic<int> result{-1};
  std::string response;
  RecordingSink sink;
  // Every kind gets this source; only MultipartUpload reads from it.
  StringSource source{"held"};
};

TEST_F(HttpClientTest, AStopRequestEndsEveryKindWhileItsAnswerIsHeldBack) {
  for (HttpRequestKind kind : {HttpRequestKind::Get, HttpRequestKind::Post, HttpRequestKind::Head,
                               HttpRequestKind::MultipartUpload, HttpRequestKind::Download}) {
    // Taken before the thread starts, so that the wait below sees this kind's own request arrive.
    const int heldBefore = held_;
    // Shared with the thread so that an ASSERT that returns early does not leave the thread
    // writing into freed memory.
    auto transfer = std::make_shared<WorkerTransfer>();
    platform::ThreadHandle thread = platform::ThreadHandle::Create([transfer, kind, url = Tls("/hold")] {
      CHttpClient client;
      Prepare(client, kind, url);
      client.totalTimeout = 120;  // far past the wait below: only the stop request can end it in time
      if (kind == HttpRequestKind::Post) client.requestBody = "held";
      // The sink is set for every kind, so Run opens it and Perform closes it even where no bytes
      // go there.
      client.uploadSource = &transfer->source;
      client.sink = &transfer->sink;
      transfer->result = client.Perform();
      transfer->response = std::move(client.response);
    });
    ASSERT_TRUE(thread.IsValid());
    // The stop request goes out only once the server holds the request, so it ends a transfer that
    // is really waiting.
    ASSERT_TRUE(vztest::Eventually([&] { return held_ > heldBefore; })) << static_cast<int>(kind);
    // Only the thread's stop request can end non-download kinds, since their progress callback
    // gets no sink.
    thread.RequestStop();
    ASSERT_EQ(thread.Wait(30000), platform::WaitResult::kSignaled) << static_cast<int>(kind);
    EXPECT_EQ(transfer->result, CURLE_ABORTED_BY_CALLBACK) << static_cast<int>(kind);
    EXPECT_TRUE(transfer->response.empty()) << static_cast<int>(kind);
    // A stopped transfer still closes the sink exactly once.
    EXPECT_EQ(transfer->sink.closes, 1) << static_cast<int>(kind);
  }
}

TEST_F(HttpClientTest, AnotherStatusIsTheResultAndLeavesTheResponseEmpty) {
  for (HttpRequestKind kind : {HttpRequestKind::Get, HttpRequestKind::Post, HttpRequestKind::Download,
                               HttpRequestKind::Head}) {
    // 204 is a success status in HTTP but still not 200, so it too becomes the result.
    for (int status : {404, 500, 204}) {
      RecordingSink sink;
      CHttpClient client;
      Prepare(client, kind, Tls("/test/status/" + std::to_string(status)));
      if (kind == HttpRequestKind::Download) client.sink = &sink;
      EXPECT_EQ(client.Perform(), status) << static_cast<int>(kind);
      EXPECT_TRUE(client.response.empty()) << static_cast<int>(kind) << " " << status;
      // Only downloads set a sink, so the other kinds must show no Close.
      EXPECT_EQ(sink.closes, client.sink != nullptr ? 1 : 0);
    }
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedForEveryKindUpToThirty) {
  struct Case {
    HttpRequestKind kind;
    std::string path;
    int result;
    std::string response;
  };
  const Case cases[] = {
      {HttpRequestKind::Get, "/test/redirect/301?to=/test/bytes%3Fn%3D10", 0, TestPattern(0, 10)},
      {HttpRequestKind::Get, "/test/redirect/302?to=/test/bytes%3Fn%3D10", 0, TestPattern(0, 10)},
      {HttpRequestKind::Download, "/test/redirect/307?to=/test/bytes%3Fn%3D10", 0, ""},
      {HttpRequestKind::Post, "/test/redirect/302?to=/test/echo", 0, "method: GET\n"},
      {HttpRequestKind::Post, "/test/redirect/307?to=/test/echo", 0, "method: POST\n"},
      {HttpRequestKind::Get, "/test/chain/30", 0, "chain end\n"},
      {HttpRequestKind::Get, "/test/chain/31", CURLE_TOO_MANY_REDIRECTS, ""},
      {HttpRequestKind::Post, "/test/redirect/302?to=/test/chain/31", CURLE_TOO_MANY_REDIRECTS, ""},
      {HttpRequestKind::Download, "/test/loop", CURLE_TOO_MANY_REDIRECTS, ""},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    CHttpClient client;
    Prepare(client, c.kind, Tls(c.path));
    if (c.kind == HttpRequestKind::Download) client.sink = &sink;
    EXPECT_EQ(client.Perform(), c.result) << c.path;
    if (c.kind == HttpRequestKind::Download) {
      // A failed redirect chain leaves the sink empty, and every download closes its sink once.
      EXPECT_EQ(sink.bytes, c.result == 0 ? TestPattern(0, 10) : "") << c.path;
      EXPECT_EQ(sink.closes, 1) << c.path;
    } else if (c.result != 0) {
      EXPECT_EQ(client.response, "") << c.path;
    } else if (c.kind == HttpRequestKind::Post) {
      // The echo goes on with the request's headers: its opening names the method that arrived.
      EXPECT_TRUE(client.response.starts_with(c.response)) << c.path << ": " << client.response;
    } else {
      EXPECT_EQ(client.response, c.response) << c.path;
    }
  }
}

TEST_F(HttpClientTest, HeadThroughRedirectGivesOnlyTheFinalHeaders) {
  CHttpClient client;
  Prepare(client, HttpRequestKind::Head, Tls("/test/redirect/302?to=/test/bytes%3Fn%3D5"));
  ASSERT_EQ(client.Perform(), 0);
  EXPECT_TRUE(client.response.starts_with("HTTP/1.1 200")) << client.response;
  // No 302 anywhere shows that FinalHeaderBlock dropped the redirect's header block.
  EXPECT_EQ(client.response.find("302"), std::string::npos);
  EXPECT_NE(client.response.find("Content-Length: 5\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpokenAndHttpsNeverFallsBackToHttp) {
  const std::string plainHits = Plain("/hits");
  // An https address whose only job is to redirect to the plain /hits route.
  const std::string viaHttps = Tls("/test/redirect/302?to=" + Escaped(plainHits));
  struct Case {
    std::string url;
    int result;
  };
  const Case cases[] = {
      {"file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
      {"ftp://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
      {Tls("/test/redirect/302?to=file:///etc/hostname"), CURLE_UNSUPPORTED_PROTOCOL},
      {Tls("/test/redirect/301?to=ftp://127.0.0.1/x"), CURLE_UNSUPPORTED_PROTOCOL},
      {Plain("/test/redirect/302?to=file:///etc/hostname"), CURLE_UNSUPPORTED_PROTOCOL},
      {viaHttps, CURLE_UNSUPPORTED_PROTOCOL},
      // http -> https -> http: the step out of https is refused even though the chain began on http.
      {Plain("/test/redirect/302?to=" + Escaped(viaHttps)), CURLE_UNSUPPORTED_PROTOCOL},
      {Plain("/test/redirect/302?to=" + Escaped(Tls("/test/bytes?n=4"))), 0},
      {Plain("/test/bytes?n=4"), 0},
  };
  // Reset once before the cases; only the two cases that start on plain http may connect to the
  // plain port, and neither asks for /hits.
  hits_ = 0;
  for (const Case& c : cases) {
    for (HttpRequestKind kind : {HttpRequestKind::Get, HttpRequestKind::Download}) {
      RecordingSink sink;
      CHttpClient client;
      Prepare(client, kind, c.url);
      client.sink = &sink;
      EXPECT_EQ(client.Perform(), c.result) << c.url;
      EXPECT_EQ(sink.closes, 1) << c.url;
      if (c.result != 0) {
        EXPECT_TRUE(client.response.empty()) << c.url;
        EXPECT_TRUE(sink.bytes.empty()) << c.url;
      }
    }
  }
  // Any hit means a request went out over plain http after https had been reached.
  EXPECT_EQ(hits_, 0) << "a request reached the plain-HTTP listener after https";
}

TEST_F(HttpClientTest, UntrustedOrMismatchedCertificatesAreRefused) {
  struct Case {
    const char* cert;
    const char* key;
    bool useTlsDefaults;
    int result;
  };
  const Case cases[] = {
      {"server.pem", "server.key", false, 0},
      {"server.pem", "server.key", true, CURLE_PEER_FAILED_VERIFICATION},  // the system store lacks the test CA
      {"untrusted.pem", "untrusted.key", false, CURLE_PEER_FAILED_VERIFICATION},
      {"wronghost.pem", "wronghost.key", false, CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const Case& c : cases) {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.certFile = devportal::CertificateFile(c.cert);
    options.keyFile = devportal::CertificateFile(c.key);
    options.plainPort = -1;
    devportal::PortalServer server(options);
    ASSERT_TRUE(server.Start()) << c.cert;
    // Both an address and a name are tried, so that host checking is exercised for each kind of
    // subject.
    for (const char* host : {"127.0.0.1", "localhost"}) {
      CHttpClient client;
      Prepare(client, HttpRequestKind::Get,
              std::string("https://") + host + ":" + std::to_string(server.TlsPort()) + "/test/bytes?n=3");
      client.useTlsDefaults = c.useTlsDefaults;
      // Cleared so that the defaults case uses no bundle at all.
      if (c.useTlsDefaults) client.caBundlePath.clear();
      EXPECT_EQ(client.Perform(), c.result) << c.cert << " " << host;
      EXPECT_EQ(client.response, c.result == 0 ? TestPattern(0, 3) : "") << c.cert << " " << host;
    }
  }
}

TEST_F(HttpClientTest, ASinkEndsTheTransferAndIsClosedOnce) {
  struct Case {
    const char* name;
    HttpRequestKind kind;
    int openResult;
    int writeResult;
    int progressResult;
    int result;
    int opens;
  };
  const Case cases[] = {
      {"progress refuses", HttpRequestKind::Download, 0, 0, 1, CURLE_ABORTED_BY_CALLBACK, 1},
      {"write refuses", HttpRequestKind::Download, 0, -1, 0, CURLE_WRITE_ERROR, 1},
      {"open fails", HttpRequestKind::Download, -1, 0, 0, CURLE_WRITE_ERROR, 1},
      {"no transfer kind", HttpRequestKind::None, 0, 0, 0, 0, 0},
      {"unknown kind", static_cast<HttpRequestKind>(9), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    hits_ = 0;
    RecordingSink sink;
    sink.openResult = c.openResult;
    sink.writeResult = c.writeResult;
    sink.progressResult = c.progressResult;
    CHttpClient client;
    Prepare(client, c.kind, Tls("/hits"));
    client.sink = &sink;
    EXPECT_EQ(client.Perform(), c.result) << c.name;
    EXPECT_EQ(sink.opens, c.opens) << c.name;
    EXPECT_EQ(sink.closes, 1) << c.name;
    // When Open failed or no transfer ran, the server must not have been contacted.
    if (c.openResult != 0 || c.kind != HttpRequestKind::Download) {
      EXPECT_EQ(hits_, 0) << c.name << ": the server was contacted";
      EXPECT_TRUE(sink.bytes.empty()) << c.name;
    }
  }
}

TEST_F(HttpClientTest, IncompleteRepliesAreFailures) {
  struct Case {
    const char* path;
    int totalTimeout;
    int result;
  };
  const Case cases[] = {
      {"/test/truncated?n=1000&claim=5000", 30, CURLE_PARTIAL_FILE},  // Content-Length larger than the body
      {"/test/truncated?n=0&claim=100", 30, CURLE_PARTIAL_FILE},      // dropped right after the header
      {"/test/chunked?n=70000&drop=1", 30, CURLE_PARTIAL_FILE},       // connection dropped, no length known
      {"/test/stall", 1, CURLE_OPERATION_TIMEDOUT},                   // no answer at all
      {"/test/stall?after=2000", 1, CURLE_OPERATION_TIMEDOUT},        // stalls inside the body
  };
  for (const Case& c : cases) {
    for (HttpRequestKind kind : {HttpRequestKind::Get, HttpRequestKind::Download}) {
      RecordingSink sink;
      CHttpClient client;
      Prepare(client, kind, Tls(c.path));
      client.totalTimeout = c.totalTimeout;
      // Get gets no sink, so the checks below cover collected text for it and sink closing for
      // downloads.
      client.sink = kind == HttpRequestKind::Download ? &sink : nullptr;
      EXPECT_EQ(client.Perform(), c.result) << c.path;
      // A failed transfer leaves the response empty, even when some bytes arrived first.
      EXPECT_TRUE(client.response.empty()) << c.path;
      if (kind == HttpRequestKind::Download) {
        EXPECT_EQ(sink.closes, 1) << c.path;
      }
    }
  }
}

// A handshake that never starts ends with the connect time-out, or with the stall bound when that is shorter.
TEST_F(HttpClientTest, AServerThatNeverSpeaksTlsFailsWithinTheConnectTimeOut) {
  using Mode = devportal::SilentListener::Mode;
  // Each case gives the listener's mode and the client's bounds; the expected result names which
  // bound or error ends the handshake.
  struct Case {
    Mode mode;
    int connectTimeout;
    int stallSeconds;
    int result;
  };
  const Case cases[] = {
      {Mode::Hold, 1, 0, CURLE_OPERATION_TIMEDOUT},     // accepts and never starts the handshake
      {Mode::Hold, 3000, 1, CURLE_OPERATION_TIMEDOUT},  // the same, under the stall bound alone
      {Mode::Drop, 1, 0, CURLE_SSL_CONNECT_ERROR},      // closes every connection at once
  };
  for (const Case& c : cases) {
    devportal::SilentListener listener(c.mode);
    ASSERT_TRUE(listener.Start());
    for (HttpRequestKind kind : {HttpRequestKind::Get, HttpRequestKind::Download}) {
      RecordingSink sink;
      CHttpClient client;
      Prepare(client, kind, "https://127.0.0.1:" + std::to_string(listener.Port()) + "/test/bytes?n=4");
      client.connectTimeout = c.connectTimeout;
      client.stallSeconds = c.stallSeconds;
      client.totalTimeout = 120;
      client.sink = &sink;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.Perform(), c.result) << static_cast<int>(c.mode) << " stall " << c.stallSeconds;
      // Far below the total time-out: the shorter bound is what ends a handshake that never starts.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
      EXPECT_TRUE(client.response.empty());
      EXPECT_TRUE(sink.bytes.empty());
      EXPECT_EQ(sink.closes, 1);
    }
  }
}

// Asks to stop once the server took the connection, i.e. while the TLS handshake waits for an answer.
class StopWhenConnectedSink : public RecordingSink {
 public:
  // Keeps a reference only: the listener must outlive the sink.
  explicit StopWhenConnectedSink(const devportal::SilentListener& listener) : listener_(listener) {}
  int OnProgress(double ratio) override {
    RecordingSink::OnProgress(ratio);
    // Refuses progress once the listener reports an accepted connection, while the handshake is
    // still waiting.
    return listener_.Accepted() > 0 ? 1 : 0;
  }

 private:
  const devportal::SilentListener& listener_;
};

TEST_F(HttpClientTest, AStopRequestEndsAHandshakeThatNeverStarts) {
  devportal::SilentListener listener(devportal::SilentListener::Mode::Hold);
  ASSERT_TRUE(listener.Start());
  StopWhenConnectedSink sink(listener);
  CHttpClient client;
  Prepare(client, HttpRequestKind::Download, "https://127.0.0.1:" + std::to_string(listener.Port()) + "/x");
  client.connectTimeout = 60;  // failing, this test would end on the time-out instead of the stop request
  client.sink = &sink;
  // The progress callback runs during the handshake too, so the refusal ends the transfer there.
  EXPECT_EQ(client.Perform(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(sink.opens, 1);
  EXPECT_EQ(sink.closes, 1);
}

TEST_F(HttpClientTest, ProgressRatioIsZeroWithoutALengthAndRisesWithOne) {
  RecordingSink chunked;
  ASSERT_EQ(DownloadInto(chunked, "/test/chunked?n=200000"), 0);
  EXPECT_EQ(chunked.bytes, TestPattern(0, 200000));
  // A chunked answer announces no length, so every ratio is 0.
  for (double ratio : chunked.ratios) EXPECT_EQ(ratio, 0.0);

  RecordingSink slow;
  // The delays spread the 4000 bytes over several progress calls instead of one.
  ASSERT_EQ(DownloadInto(slow, "/test/slow?n=4000&chunk=1000&delay_ms=50"), 0);
  EXPECT_EQ(slow.bytes, TestPattern(0, 4000));
  ASSERT_FALSE(slow.ratios.empty());
  // Each ratio is what had arrived by then over the announced length, however the blocks were grouped.
  for (size_t i = 0; i < slow.ratios.size(); ++i) {
    // Example: 1000 bytes written by a call gives 1000 / 4000 = 0.25.
    EXPECT_DOUBLE_EQ(slow.ratios[i], static_cast<double>(slow.bytesAtProgress[i]) / 4000.0) << i;
  }
  EXPECT_DOUBLE_EQ(slow.ratios.back(), 1.0);
}

TEST_F(HttpClientTest, EachUploadAppendsTheBoundaryLineAgainAndAnswersOnlyForItself) {
  CHttpClient client;
  Prepare(client, HttpRequestKind::MultipartUpload, Tls("/test/echo"));
  StringSource first("one");
  client.uploadSource = &first;
  ASSERT_EQ(client.Perform(), 0);
  StringSource second("two");
  client.uploadSource = &second;
  ASSERT_EQ(client.Perform(), 0);
  // Only the second upload's body appears, so the first reply was replaced, not appended to.
  EXPECT_TRUE(client.response.ends_with("\n\ntwo"));

  client.url = Tls("/test/status/500");
  StringSource third("three");
  client.uploadSource = &third;
  EXPECT_EQ(client.Perform(), 500);
  // Perform cleared the response before this failed upload, so the second reply did not survive.
  EXPECT_TRUE(client.response.empty()) << "the earlier reply stayed: " << client.response;

  int boundaryLines = 0;
  // Counts the boundary lines in the client's header list after the three uploads.
  for (curl_slist* line = client.headers.get(); line != nullptr; line = line->next) {
    boundaryLines += std::string(line->data).starts_with("boundary=") ? 1 : 0;
  }
  // One line per Perform, since each upload appends the line again.
  EXPECT_EQ(boundaryLines, 3);
}

}  // namespace
