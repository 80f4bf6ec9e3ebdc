/*
 * Runs one HTTP or HTTPS transfer on a fresh libcurl easy handle for each Perform. Perform builds
 * a Transfer record, SetOptions fills in the TLS, write-callback, kind-specific and common options
 * in that order, and Run performs the request and turns the outcome into one int result. The
 * static callbacks share state with Run only through the Transfer record and its RedirectWatch,
 * which libcurl hands back as user data. A callback refuses bytes by returning 0 and sets a flag
 * first, so that Run can report why the transfer stopped instead of libcurl's generic write error.
 * The sink is opened only by Run and closed by Perform on every path.
 */
#include "foundation/net/http_client.h"

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>

#include "foundation/config/product_settings.h"
#include "platform/thread/thread_handle.h"

namespace {

// Returned by SetKindOptions for a kind with nothing to send; Perform turns it into result 0
// without running anything.
constexpr int kNoTransfer = -1;
// Limits the redirect chain: the 31st redirect fails with CURLE_TOO_MANY_REDIRECTS.
constexpr long kMaxRedirects = 30;
// Comma lists in libcurl's protocol-string form; the first is also every start URL's allowed
// protocol set.
constexpr char kHttpProtocols[] = "http,https";
constexpr char kHttpsOnly[] = "https";
// Large receive blocks keep loopback and LAN downloads from being bound by per-block overhead (16 KiB by default).
constexpr long kDownloadBufferSize = 100 * 1024;
// Appended as a request header line for every multipart upload.
constexpr char kUploadBoundaryLine[] = "boundary=---------------------------7db29f20205d0\r\n";

// ProgressToSink is declared with int64_t and passed as libcurl's xferinfo callback, so the two
// types must be the same.
static_assert(std::is_same_v<curl_off_t, int64_t>, "progress callback signature must match libcurl's");

// Lets a unique_ptr release the easy handle with curl_easy_cleanup on every return path of
// Perform.
struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Folds ASCII letters only, independent of the C locale, which is enough for scheme and header
// names.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix can never match, and this also keeps the indexing below within
  // text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

// Follows the URI scheme grammar: a letter first, then letters, digits, '+', '-' or '.'.
bool IsSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme of an absolute URL, or an empty view for a relative reference (which keeps the current scheme).
std::string_view SchemeOf(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == ':') return url.substr(0, i);
    if (!IsSchemeChar(url[i], i == 0)) break;
  }
  return {};
}

bool IsHttpsUrl(std::string_view url) {
  const std::string_view scheme = SchemeOf(url);
  // Compares case-insensitively, and the size check keeps a longer scheme such as "httpsx" from
  // matching the prefix.
  return scheme.size() == 5 && StartsWithNoCase(scheme, kHttpsOnly);
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // A text made only of whitespace gives an empty view.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

int StatusOfLine(std::string_view statusLine) {
  // Example: "HTTP/1.1 302 Found" gives 302, with digits read after the first space until a
  // non-digit. With no space, the loop guard fails at once and the result is 0.
  const size_t space = statusLine.find(' ');
  int status = 0;
  for (size_t i = space + 1; space != std::string_view::npos && i < statusLine.size(); ++i) {
    if (statusLine[i] < '0' || statusLine[i] > '9') break;
    status = status * 10 + (statusLine[i] - '0');
  }
  return status;
}

// Watches each answer's header lines so that a redirect out of https is refused before libcurl follows it: the
// redirect protocol list alone cannot say "https only once https was reached" for a chain that starts on http.
struct RedirectWatch {
  // The handle whose effective URL tells the scheme of the answer being read.
  CURL* handle = nullptr;
  // Status of the answer whose header lines are arriving; each new status line replaces it.
  int status = 0;
  // Set before the header callback returns 0, so that Run reports CURLE_UNSUPPORTED_PROTOCOL
  // rather than the write error libcurl reports.
  bool refused = false;
};

bool LeavesHttps(CURL* handle, std::string_view location) {
  const char* current = nullptr;
  // When the current URL cannot be read, the redirect counts as leaving https and is refused.
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || current == nullptr) return true;
  // A chain still on http may go anywhere the redirect protocol list allows; only a step away from
  // https is judged here.
  if (!IsHttpsUrl(current)) return false;
  const std::string_view scheme = SchemeOf(location);
  // A relative Location has no scheme and stays on https; an absolute one must itself be https.
  return !scheme.empty() && !IsHttpsUrl(location);
}

size_t WatchRedirects(char* data, size_t size, size_t count, void* userdata) {
  auto* watch = static_cast<RedirectWatch*>(userdata);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // Each answer in a redirect chain starts with a status line; its number decides whether the
  // Location lines after it count.
  if (StartsWithNoCase(line, "HTTP/")) {
    watch->status = StatusOfLine(line);
  } else if (watch->status / 100 == 3 && StartsWithNoCase(line, "Location:") &&
             LeavesHttps(watch->handle, Trim(line.substr(9)))) {
    // Returning fewer bytes than given makes libcurl stop before it follows the Location.
    watch->refused = true;
    return 0;
  }
  return bytes;
}

curl_off_t CapAsLength(std::size_t cap) {
  // On platforms where size_t can hold more than curl_off_t's largest value, a cap above that is
  // clamped rather than wrapping to a negative length.
  constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max());
  return static_cast<curl_off_t>(cap < kLargest ? cap : kLargest);
}

// libcurl hands a HEAD request every answer's header block when it follows redirects; the caller wants the
// final answer's (a redirect's Content-Length is not the file's size).
std::string FinalHeaderBlock(std::string headerText) {
  // Example: "HTTP/1.1 302 ...\r\n\r\nHTTP/1.1 200 ..." keeps everything from the second "HTTP/";
  // a single block has no "\nHTTP/" and comes back whole.
  const size_t lastStatus = headerText.rfind("\nHTTP/");
  if (lastStatus != std::string::npos) headerText.erase(0, lastStatus + 1);
  return headerText;
}

}  // namespace

// Per-Perform state that libcurl passes back to WriteWithinCap; it lives on Perform's stack, so it
// outlives curl_easy_perform.
struct CHttpClient::Transfer {
  CURL* handle = nullptr;
  std::string received;
  RedirectWatch watch;
  // Only downloads write to the sink; every other kind collects into received.
  bool toSink = false;
  IQDownloadFile* sink = nullptr;
  std::size_t cap = 0;   // 0: no cap
  // Bytes accepted so far; WriteWithinCap refuses any block that would take it past cap, so cap -
  // kept never wraps.
  std::size_t kept = 0;  // never above a cap
  bool overCap = false;
};

CHttpClient::CHttpClient() {
  headers.Append("User-Agent: Mozilla/4.0");
  headers.Append("Accept: */*");
  std::string bundle = foundation::GetCaBundleFile();
  if (!bundle.empty()) {
    useTlsDefaults = false;
    caBundlePath = std::move(bundle);
  }
}

int CHttpClient::Perform() {
  // Clearing up front means a failure returns with an empty response even on a client that already
  // performed.
  response.clear();  // an upload may be performed again; a failure never shows the earlier reply
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    // The sink is closed on this early return as well, so a caller sees exactly one Close for each
    // Perform.
    CloseSink();
    return 2;
  }
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.watch.handle = handle.get();
  int result = SetOptions(transfer);
  if (result == CURLE_OK) {
    result = Run(transfer);
  } else if (result == kNoTransfer) {
    result = 0;
  }
  CloseSink();
  return result;
}

int CHttpClient::SetOptions(Transfer& transfer) {
  CURL* handle = transfer.handle;
  CURLcode code = CURLE_OK;
  // Leaving the defaults alone keeps libcurl's own verification and system trust store; otherwise
  // peer and host checks are set explicitly, and a non-empty bundle path replaces the store.
  if (!useTlsDefaults) {
    code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code == CURLE_OK && !caBundlePath.empty()) code = curl_easy_setopt(handle, CURLOPT_CAINFO, caBundlePath.c_str());
  }
  transfer.toSink = kind == HttpRequestKind::Download;
  transfer.sink = transfer.toSink ? sink : nullptr;
  transfer.cap = maxResponseBytes;
  // WriteWithinCap is installed for every kind, so the cap applies both to collected text and to
  // sink writes.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpClient::WriteWithinCap);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (code != CURLE_OK) return code;
  // The kind options come before the common ones, so that an upload's boundary line is already in
  // the list passed as CURLOPT_HTTPHEADER.
  const int kindResult = SetKindOptions(transfer);
  if (kindResult != CURLE_OK) return kindResult;
  return SetCommonOptions(transfer);
}

int CHttpClient::SetKindOptions(Transfer& transfer) {
  CURL* handle = transfer.handle;
  CURLcode code = CURLE_OK;
  switch (kind) {
    case HttpRequestKind::Get:
      return curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    case HttpRequestKind::Post:
      code = curl_easy_setopt(handle, CURLOPT_POST, 1L);
      // libcurl reads POSTFIELDS from this pointer without copying it, so requestBody must stay
      // unchanged until Perform returns.
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_POSTFIELDS, requestBody.data());
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(requestBody.size()));
      return code;
    case HttpRequestKind::Download:
      code = curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
      return code;
    case HttpRequestKind::MultipartUpload: {
      // Appends to the client's own headers on each Perform, so a client that uploads three times
      // carries three boundary lines.
      if (!headers.Append(kUploadBoundaryLine)) return CURLE_OUT_OF_MEMORY;
      // No request body: the source's length is unknown and the body goes out chunked until it says 0.
      const long size = requestBody.empty() ? -1L : static_cast<long>(requestBody.size());
      code = curl_easy_setopt(handle, CURLOPT_POST, 1L);
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, size);
      // ReadFromSource returns 0 when uploadSource is null, which sends an empty body.
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CHttpClient::ReadFromSource);
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_READDATA, static_cast<void*>(uploadSource));
      return code;
    }
    case HttpRequestKind::Head:
      // CURLOPT_HEADER routes the header text through the write callback, which is how it reaches
      // received and is counted against the cap.
      code = curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      return code;
    case HttpRequestKind::None:
      break;
  }
  return kNoTransfer;
}

int32_t CHttpClient::ConnectBound() const {
  // Example: stallSeconds 1 with connectTimeout 3000 gives 1; stallSeconds 0 leaves the connect
  // time-out as it is.
  return stallSeconds > 0 && stallSeconds < connectTimeout ? stallSeconds : connectTimeout;
}

int CHttpClient::SetCommonOptions(Transfer& transfer) {
  CURL* handle = transfer.handle;
  // A transfer that starts on https may only be redirected to https, while one that starts on http
  // may move to either.
  const char* redirectProtocols = IsHttpsUrl(url) ? kHttpsOnly : kHttpProtocols;
  CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Restricts the start URL itself, so file: or ftp: addresses fail with
  // CURLE_UNSUPPORTED_PROTOCOL.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kHttpProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WatchRedirects);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer.watch));
  // Keeps libcurl from using signals for its time-outs, which worker threads cannot rely on.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(totalTimeout));
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectBound()));
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // Every kind reports progress, so that a stop request reaches a transfer that receives nothing.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CHttpClient::ProgressToSink);
  // Non-download kinds pass null here, so their progress calls check only the stop request.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(transfer.sink));
  // Fewer than 1 byte per second for stallSeconds seconds fails the transfer, connect phase
  // included.
  if (code == CURLE_OK && stallSeconds > 0) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  if (code == CURLE_OK && stallSeconds > 0) {
    code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds));
  }
  // MAXFILESIZE_LARGE refuses an answer whose announced length passes the cap before its body
  // arrives. HEAD is left out, because its announced length is the size of the file it asks about.
  if (code == CURLE_OK && maxResponseBytes != 0 && kind != HttpRequestKind::Head) {
    code = curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, CapAsLength(maxResponseBytes));
  }
  return code;
}

int CHttpClient::Run(Transfer& transfer) {
  // A sink that cannot take the bytes fails the download up front rather than "succeeding" with nothing kept.
  if (sink != nullptr && sink->Open() != 0) return CURLE_WRITE_ERROR;
  const CURLcode performed = curl_easy_perform(transfer.handle);
  // The flags are checked before libcurl's own code, because a callback that returned 0 shows up
  // there only as a write error.
  if (transfer.watch.refused) return CURLE_UNSUPPORTED_PROTOCOL;
  if (transfer.overCap) return CURLE_FILESIZE_EXCEEDED;
  if (performed != CURLE_OK) return performed;
  long status = 0;
  const CURLcode info = curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  // A failed getinfo skips the status check, so its code becomes the result.
  if (info == CURLE_OK && status != 200) {
    // No status at all means no HTTP answer was read: never a success.
    return status == 0 ? CURLE_UNSUPPORTED_PROTOCOL : static_cast<int>(status);
  }
  response = kind == HttpRequestKind::Head ? FinalHeaderBlock(std::move(transfer.received))
                                           : std::move(transfer.received);
  return info;
}

void CHttpClient::CloseSink() {
  if (sink != nullptr) sink->Close();
}

// Example: with cap 1000, kept 990 and a 20-byte block, 20 > 10 sets overCap and returns 0, so
// nothing past the cap is passed on.
size_t CHttpClient::WriteWithinCap(char* data, size_t size, size_t count, void* userdata) {
  auto* transfer = static_cast<Transfer*>(userdata);
  const size_t bytes = size * count;
  if (transfer->cap != 0 && bytes > transfer->cap - transfer->kept) {
    transfer->overCap = true;
    return 0;
  }
  transfer->kept += bytes;
  return transfer->toSink ? WriteToSink(data, size, count, transfer->sink)
                          : WriteToChunks(data, size, count, &transfer->received);
}

size_t CHttpClient::WriteToChunks(char* data, size_t size, size_t count, void* chunks) {
  const size_t bytes = size * count;
  static_cast<std::string*>(chunks)->append(data, bytes);
  return bytes;
}

size_t CHttpClient::WriteToSink(char* data, size_t size, size_t count, void* sink) {
  const size_t bytes = size * count;
  // A block too large for the sink's uint32_t size, or no sink at all, is refused as a write
  // error.
  if (sink == nullptr || bytes > std::numeric_limits<uint32_t>::max()) return 0;
  const int written = static_cast<IQDownloadFile*>(sink)->Write(data, static_cast<uint32_t>(bytes));
  return written < 0 ? 0 : bytes;
}

int CHttpClient::ProgressToSink(void* sink, int64_t totalToDownload, int64_t downloaded, int64_t /*totalToUpload*/,
                                int64_t /*uploaded*/) {
  if (sink != nullptr) {
    // Example: 1000 of 4000 announced bytes gives 0.25; with no length announced the total is 0,
    // and the ratio stays 0.
    const double total = static_cast<double>(totalToDownload);
    const double ratio = total > 0.000001 ? static_cast<double>(downloaded) / total : 0.0;
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    if (static_cast<IQDownloadFile*>(sink)->OnProgress(ratio) != 0) return 1;
  }
  // Checked on every progress call, so a stopped worker thread ends its transfer even when no
  // bytes move.
  return platform::IsStopRequested() ? 1 : 0;
}

size_t CHttpClient::ReadFromSource(char* buffer, size_t size, size_t count, void* source) {
  if (source == nullptr) return 0;
  // The count the source returns goes straight to libcurl; 0 ends the chunked body.
  return static_cast<IHttpUploadSource*>(source)->Read(buffer, size * count);
}
