/*
 * A function-local static makes the folder and sets VZ_RUNTIME_DIR once, on the first Path() call;
 * Empty() clears the contents but keeps the folder.
 */
#include "testing/process_runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "testing/temp_dir.h"

namespace vztest {
namespace {

struct NamedFolder {
  TempDir folder;
  std::string path = folder.Host();
  NamedFolder() {
    ::setenv("VZ_RUNTIME_DIR", path.c_str(), 1);
  }
};

}  // namespace

const std::string& ProcessRuntimeDir::Path() {
  static const NamedFolder named;
  return named.path;
}

void ProcessRuntimeDir::Empty() {
  std::error_code error;
  std::vector<std::filesystem::path> left;
  // Paths are gathered first and removed afterwards, so the iterator never sees the folder change;
  // a listing error stops the loop.
  for (std::filesystem::directory_iterator it(Path(), error), end; !error && it != end; it.increment(error)) {
    left.push_back(it->path());
  }
  for (const std::filesystem::path& path : left) std::filesystem::remove_all(path, error);
}

}  // namespace vztest
