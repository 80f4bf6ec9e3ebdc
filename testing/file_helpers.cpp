/*
 * Three helpers on host paths over std::filesystem and fstreams: WriteBytes throws on failure,
 * while ReadBytes and Exists report it by value.
 */
#include "testing/file_helpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vztest {

void WriteBytes(const std::string& hostPath, const std::string& bytes) {
  const std::filesystem::path path(hostPath);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One stream check after the write catches both a failed open and a short write.
  if (!out) throw std::runtime_error("cannot write test file " + hostPath);
}

std::optional<std::string> ReadBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing; any error gives
  // false.
  return std::filesystem::symlink_status(hostPath, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

}  // namespace vztest
