#pragma once
// One HTTP or HTTPS transfer over libcurl. Build one on the stack, set the kind, the address and the fields the kind
// needs, call Perform once, read the result and the response, and let it go.
//
// Perform's result: 0 when the server answered 200; the HTTP status for any other answer (the response stays
// empty); libcurl's code when an option or the transfer failed; 2 when no libcurl handle could be made; 0 without a
// transfer for kind None or an unknown kind. Only http and https are spoken, a redirect from https never leads to
// http, at most 30 redirects are followed, and an answer without a status never counts as success.
//
// Every kind can be stopped and bounded, since callers run on worker threads that are never killed:
// - A thread asked to stop (platform::IsStopRequested) abandons its transfer within about a second, whatever the
//   kind: the result is CURLE_ABORTED_BY_CALLBACK (42), as when a sink's OnProgress refuses.
// - With maxResponseBytes set, an answer whose announced length or received bytes pass the cap fails with
//   CURLE_FILESIZE_EXCEEDED (63); the response stays empty and the sink receives nothing past the cap. An announced
//   length refuses the answer before its body. HEAD counts the header text it keeps (a HEAD is a size query: the
//   announced length of the file it asks about never counts).

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/net/curl_header_list.h"
#include "foundation/net/http_upload_source.h"
#include "foundation/net/iq_download_file.h"

enum class HttpRequestKind : int32_t {
  None = 0,
  Get = 1,              // body into the response
  Post = 2,             // request body sent as is; reply into the response
  Download = 3,         // GET into the sink, with progress
  MultipartUpload = 4,  // POST whose body is read from the upload source
  Head = 5,             // the final answer's header text into the response, no body
};

class CHttpClient {
 public:
  // The defaults below; trusts the product's CA bundle when that setting names an existing PEM file.
  CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  int Perform();

  int32_t connectTimeout = 3000;  // seconds
  int32_t totalTimeout = 10000;   // seconds
  // True: libcurl's own TLS settings (system trust store). False: verification switched on explicitly, with
  // caBundlePath, when set, replacing the system store.
  bool useTlsDefaults = true;
  HttpRequestKind kind = HttpRequestKind::None;
  CurlHeaderList headers;  // starts with "User-Agent: Mozilla/4.0" and "Accept: */*"; callers append their own
  std::string url;
  std::string requestBody;
  std::string caBundlePath;
  std::string response;  // any bytes; its length is the byte count received
  std::size_t maxResponseBytes = 0;  // 0: no cap
  // Seconds an answer may go without a single byte before the transfer fails with CURLE_OPERATION_TIMEDOUT (28),
  // however long the time-outs above; 0: no such bound. Nothing is received while the connection is made either, so
  // the bound also caps the connect time-out: a server that takes the connection and never starts the TLS handshake
  // holds the transfer no longer than one that stops sending.
  int32_t stallSeconds = 0;
  IQDownloadFile* sink = nullptr;                // not owned
  IHttpUploadSource* uploadSource = nullptr;     // not owned

  // libcurl callbacks (C signatures; `userdata` as each one's comment says).
  static size_t WriteToChunks(char* data, size_t size, size_t count, void* chunks);  // std::string
  static size_t WriteToSink(char* data, size_t size, size_t count, void* sink);      // IQDownloadFile
  // Every kind: aborts when the thread was asked to stop. Download: also the sink's OnProgress (null for other kinds).
  static int ProgressToSink(void* sink, int64_t totalToDownload, int64_t downloaded, int64_t totalToUpload,
                            int64_t uploaded);
  static size_t ReadFromSource(char* buffer, size_t size, size_t count, void* source);  // IHttpUploadSource

 private:
  struct Transfer;

  int SetOptions(Transfer& transfer);
  int SetKindOptions(Transfer& transfer);
  int SetCommonOptions(Transfer& transfer);
  // The connect time-out, within the stall bound.
  int32_t ConnectBound() const;
  int Run(Transfer& transfer);
  // The write callback libcurl calls for every kind: counts against the cap, then hands the bytes on to
  // WriteToChunks or WriteToSink.
  static size_t WriteWithinCap(char* data, size_t size, size_t count, void* transfer);
  void CloseSink();
};
