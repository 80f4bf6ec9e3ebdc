#include "platform/ipc/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::ipc {
namespace {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string ChooseRuntimeDirectory() {
  if (std::string overridden = EnvValue("VZ_RUNTIME_DIR"); !overridden.empty()) return overridden;
  if (std::string xdg = EnvValue("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/') return xdg + "/vovozad";
  return "/tmp/vovozad-" + std::to_string(getuid());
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
  std::string path = ChooseRuntimeDirectory();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateDirectory(path) ? path : std::string();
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
