#include "platform/ipc/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::ipc {
namespace {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Where to look, in order. A test's own folder stands alone, so tests never reach the user's real one.
std::vector<std::string> CandidateDirectories() {
  if (std::string overridden = EnvValue("VZ_RUNTIME_DIR"); !overridden.empty()) return {overridden};
  std::vector<std::string> candidates;
  // The session's folder may be missing or not ours (a session started with su or in a container); every
  // process of the user then still meets in the same fallback folder.
  if (std::string xdg = EnvValue("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/') {
    candidates.push_back(xdg + "/vovozad");
  }
  candidates.push_back("/tmp/vovozad-" + std::to_string(getuid()));
  return candidates;
}

// A folder another user owns or can enter would let that user post remote commands or plant hand-off texts.
bool IsPrivateDirectory(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string RuntimeDirectory() {
  for (std::string path : CandidateDirectories()) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) continue;
    if (IsPrivateDirectory(path)) return path;
  }
  return {};
}

std::string RuntimeFilePath(std::string_view fileName) {
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string_view::npos ||
      fileName.find('\0') != std::string_view::npos) {
    return {};
  }
  std::string folder = RuntimeDirectory();
  if (folder.empty()) return {};
  return folder + "/" + std::string(fileName);
}

}  // namespace platform::ipc
