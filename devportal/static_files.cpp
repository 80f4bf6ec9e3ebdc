#include "devportal/static_files.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "devportal/byte_range.h"
#include "devportal/http_date.h"

namespace devportal {

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr const char* kIndexFile = "index.html";

bool IsPlainSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  for (char c : segment) {
    if (c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end();
}

const char* ContentTypeOf(const std::filesystem::path& path) {
  static const std::array<std::pair<const char*, const char*>, 11> kTypes = {{
      {".json", "application/json"},
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".jhtml", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
  }};
  const std::string extension = path.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

// What validates a copy of the file the client holds.
struct FileVersion {
  std::uint64_t size = 0;
  std::chrono::sys_seconds modified;  // HTTP dates have whole seconds
  std::string etag;                   // strong: any write changes the modification time
};

std::optional<FileVersion> VersionOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  const auto modified = std::chrono::file_clock::to_sys(written);
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()));
  return FileVersion{size, std::chrono::floor<std::chrono::seconds>(modified), etag};
}

// Every value of a header that may be sent more than once, joined as one list.
std::string JoinedHeader(const httplib::Request& request, const char* name) {
  std::string joined;
  for (size_t i = 0; i < request.get_header_value_count(name); ++i) {
    if (i > 0) joined += ',';
    joined += request.get_header_value(name, i);
  }
  return joined;
}

// If-None-Match compares weakly: "W/" does not matter, "*" matches any file.
bool AnyTagMatches(std::string_view list, const std::string& etag) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view tag = list.substr(0, comma);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

bool ClientHasIt(const httplib::Request& request, const FileVersion& version) {
  if (request.has_header("If-None-Match")) return AnyTagMatches(JoinedHeader(request, "If-None-Match"), version.etag);
  if (!request.has_header("If-Modified-Since")) return false;
  const auto since = ParseHttpDate(request.get_header_value("If-Modified-Since"));
  return since && version.modified <= *since;
}

// If-Range keeps the range only for the very version the client has part of: its strong tag or its exact date.
bool RangeStillApplies(const httplib::Request& request, const FileVersion& version) {
  if (!request.has_header("If-Range")) return true;
  const std::string validator = request.get_header_value("If-Range");
  if (!validator.empty() && validator.front() == '"') return validator == version.etag;
  const auto date = ParseHttpDate(validator);
  return date && *date == version.modified;
}

ByteRange PlanFor(const httplib::Request& request, const FileVersion& version) {
  if (!request.has_header("Range") || !RangeStillApplies(request, version)) return {};
  return PlanByteRange(request.get_header_value("Range"), version.size);
}

// The library would cut the answer by the ranges it parsed from the request again, with none of the checks above
// (a range past the end became a 206 of a negative length). The answer is planned here in full, so its own copy
// of the ranges is dropped; the request object is not const where the library made it.
void TakeOverRanges(const httplib::Request& request) { const_cast<httplib::Request&>(request).ranges.clear(); }

// Up to a block of the file from `at` on; false at the end of the file or when the client has gone.
bool WriteBlock(std::ifstream& stream, std::uint64_t at, size_t length, httplib::DataSink& sink) {
  std::array<char, kBlockSize> block;
  stream.clear();
  stream.seekg(static_cast<std::streamoff>(at));
  stream.read(block.data(), static_cast<std::streamsize>(std::min(length, kBlockSize)));
  const std::streamsize got = stream.gcount();
  return got > 0 && sink.write(block.data(), static_cast<size_t>(got));
}

void SendBytes(std::shared_ptr<std::ifstream> stream, std::uint64_t first, std::uint64_t length, const char* type,
               httplib::Response& response) {
  response.set_content_provider(static_cast<size_t>(length), type,
                                [stream, first](size_t offset, size_t length, httplib::DataSink& sink) {
                                  return WriteBlock(*stream, first + offset, length, sink);
                                });
}

void ServeFile(const std::filesystem::path& file, const httplib::Request& request, httplib::Response& response) {
  TakeOverRanges(request);
  const auto version = VersionOf(file);
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!version || !*stream) {
    response.status = 404;
    return;
  }
  response.set_header("ETag", version->etag);
  response.set_header("Last-Modified", FormatHttpDate(version->modified));
  if (ClientHasIt(request, *version)) {
    response.status = 304;
    response.set_header("Content-Length", std::to_string(version->size));
    return;
  }
  const ByteRange range = PlanFor(request, *version);
  switch (range.kind) {
    case ByteRange::Kind::Whole:
      response.status = 200;
      SendBytes(stream, 0, version->size, ContentTypeOf(file), response);
      return;
    case ByteRange::Kind::Part:
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                               std::to_string(range.first + range.length - 1) + "/" +
                                               std::to_string(version->size));
      SendBytes(stream, range.first, range.length, ContentTypeOf(file), response);
      return;
    case ByteRange::Kind::Unsatisfiable:
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(version->size));
      return;
  }
}

// A folder served under a URL prefix.
struct StaticFolder {
  std::string urlPrefix;  // starts and ends with '/'
  std::filesystem::path folder;
};

// The folders registered on each server and not yet taken by its RegisterStaticFiles (the route modules that add
// them run first).
std::mutex foldersLock;
std::map<const httplib::Server*, std::vector<StaticFolder>>& PendingFolders() {
  static std::map<const httplib::Server*, std::vector<StaticFolder>> pending;
  return pending;
}

std::vector<StaticFolder> TakeFolders(const httplib::Server& server) {
  std::lock_guard lock(foldersLock);
  auto& pending = PendingFolders();
  const auto found = pending.find(&server);
  if (found == pending.end()) return {};
  std::vector<StaticFolder> folders = std::move(found->second);
  pending.erase(found);
  return folders;
}

// The file a request path names: in the first folder whose prefix it starts with, else below the root.
std::filesystem::path ResolveInFolders(const std::vector<StaticFolder>& folders, const std::filesystem::path& root,
                                       const std::string& requestPath) {
  for (const StaticFolder& served : folders) {
    if (!requestPath.starts_with(served.urlPrefix)) continue;
    std::filesystem::path file = ResolveStaticPath(served.folder, requestPath.substr(served.urlPrefix.size()));
    if (!file.empty()) return file;
  }
  return root.empty() ? std::filesystem::path() : ResolveStaticPath(root, requestPath);
}

}  // namespace

std::filesystem::path ResolveStaticPath(const std::filesystem::path& root, const std::string& requestPath) {
  std::filesystem::path relative;
  std::string_view rest(requestPath);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (!IsPlainSegment(segment)) return {};
    relative /= std::string(segment);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (requestPath.empty() || requestPath.back() == '/') relative /= kIndexFile;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::canonical(root, error);
  if (error) return {};
  const std::filesystem::path file = std::filesystem::canonical(base / relative, error);
  if (error || !IsInside(file, base) || !std::filesystem::is_regular_file(file, error)) return {};
  return file;
}

void RegisterStaticFolder(httplib::Server& server, const std::string& urlPrefix, const std::filesystem::path& folder,
                          const std::filesystem::path& root) {
  const std::vector<StaticFolder> served = {{urlPrefix, folder}};
  {
    std::lock_guard lock(foldersLock);
    PendingFolders()[&server].push_back(served.front());
  }
  server.Get(urlPrefix + ".*", [served, root](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file = ResolveInFolders(served, root, request.path);
    if (file.empty()) {
      response.status = 404;
      return;
    }
    ServeFile(file, request, response);
  });
}

void RegisterStaticFiles(httplib::Server& server, const std::filesystem::path& root) {
  const std::vector<StaticFolder> folders = TakeFolders(server);
  if (!root.empty()) {
    server.Get(R"(/.*)", [root](const httplib::Request& request, httplib::Response& response) {
      const std::filesystem::path file = ResolveStaticPath(root, request.path);
      if (file.empty()) {
        response.status = 404;
        return;
      }
      ServeFile(file, request, response);
    });
  }
  // The library refuses a Range header it cannot read with 416 before any route runs, even one in another unit
  // that must be ignored. For a static file the answer is made again here, by the rules above.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [folders, root](const httplib::Request& request, httplib::Response& response) {
        using Outcome = httplib::Server::HandlerResponse;
        if (response.status != 416 || response.has_header("Content-Range")) return Outcome::Unhandled;
        if (request.method != "GET" && request.method != "HEAD") return Outcome::Unhandled;
        const std::filesystem::path file = ResolveInFolders(folders, root, request.path);
        if (file.empty()) return Outcome::Unhandled;
        ServeFile(file, request, response);
        return Outcome::Handled;
      }));
}

}  // namespace devportal
