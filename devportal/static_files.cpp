#include "devportal/static_files.h"

#include <httplib.h>

#include <array>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace devportal {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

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
  static const std::array<std::pair<const char*, const char*>, 10> kTypes = {{
      {".json", "application/json"},
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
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

void ServeFile(const std::filesystem::path& file, httplib::Response& response) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (error || !*stream) {
    response.status = 404;
    return;
  }
  response.set_content_provider(static_cast<size_t>(size), ContentTypeOf(file),
                                [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                                  std::array<char, kBlockSize> block;
                                  stream->clear();
                                  stream->seekg(static_cast<std::streamoff>(offset));
                                  stream->read(block.data(), static_cast<std::streamsize>(std::min(length, kBlockSize)));
                                  const std::streamsize got = stream->gcount();
                                  return got > 0 && sink.write(block.data(), static_cast<size_t>(got));
                                });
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
  if (relative.empty()) return {};
  std::error_code error;
  const std::filesystem::path base = std::filesystem::canonical(root, error);
  if (error) return {};
  const std::filesystem::path file = std::filesystem::canonical(base / relative, error);
  if (error || !IsInside(file, base) || !std::filesystem::is_regular_file(file, error)) return {};
  return file;
}

void RegisterStaticFiles(httplib::Server& server, const std::filesystem::path& root) {
  server.Get(R"(/.*)", [root](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file = ResolveStaticPath(root, request.path);
    if (file.empty()) {
      response.status = 404;
      return;
    }
    ServeFile(file, response);
  });
}

}  // namespace devportal
