/*
 * Makes one HTTPS request with libcurl for tests, trusting the test CA's ca.pem, and keeps the
 * status, the body and each header line. Header and HeaderCount then look those lines up by name,
 * ignoring case.
 */
#include "devportal/test_fetch.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>

#include "devportal/test_certificates.h"

namespace devportal {

namespace {

constexpr long kTimeoutSeconds = 30;

size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

size_t KeepHeaderLine(char* data, size_t size, size_t count, void* lines) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Only lines with a colon are kept, which drops the status line and the blank line that ends the
  // headers.
  if (line.find(':') != std::string::npos) static_cast<std::vector<std::string>*>(lines)->push_back(line);
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The header's value when `line` is "<name>: value" (name compared without case).
bool ValueOf(const std::string& line, const std::string& name, std::string* value) {
  // The name must be followed straight by ':', so "ETag" never matches an "ETags:" line. The size
  // test keeps line[name.size()] in range.
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      strncasecmp(line.c_str(), name.c_str(), name.size()) != 0) {
    return false;
  }
  if (value != nullptr) {
    // Only spaces after the colon are skipped, so a value after a tab keeps the tab.
    const size_t start = line.find_first_not_of(' ', name.size() + 1);
    *value = start == std::string::npos ? std::string() : line.substr(start);
  }
  return true;
}

}  // namespace

std::string FetchedAnswer::Header(const std::string& name) const {
  std::string value;
  for (const std::string& line : headerLines) {
    // When a header repeats, the first line wins.
    if (ValueOf(line, name, &value)) return value;
  }
  return {};
}

int FetchedAnswer::HeaderCount(const std::string& name) const {
  int count = 0;
  for (const std::string& line : headerLines) count += ValueOf(line, name, nullptr) ? 1 : 0;
  return count;
}

FetchedAnswer Fetch(const std::string& url, const std::vector<std::string>& headers, const std::string& method) {
  FetchedAnswer answer;
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return answer;
  std::unique_ptr<curl_slist, SlistDeleter> list;
  // curl_slist_append returns the head of the grown list, so release and reset keep exactly one
  // owner of it.
  for (const std::string& header : headers) list.reset(curl_slist_append(list.release(), header.c_str()));
  const std::string caFile = CertificateFile("ca.pem").string();
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // Keeps libcurl from using signals for its timeout, as needed when tests run it outside the main
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy turns off any proxy taken from the environment, so the request goes straight to
  // the loopback server.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headerLines);
  // A failed transfer, such as a refused connection, a TLS error or the 30-second timeout, returns
  // a fresh answer and drops whatever was gathered.
  if (curl_easy_perform(curl) != CURLE_OK) return FetchedAnswer{};
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace devportal
