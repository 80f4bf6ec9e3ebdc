/*
 * Opens, inspects and removes files named by ANSI paths. Each path is converted to wide text and
 * mapped to a host path, then handled with POSIX calls that report errno codes. Before a call,
 * directories and read-only files are refused with EACCES, and a path that maps to nothing reports
 * ENOENT. Attribute and listing calls pass through to the wide versions, and ListDirectoryAnsi
 * converts the names back.
 */
#include "platform/fs/ansi_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/host_status.h"
#include "platform/text/text.h"

namespace platform::fs {
namespace {

// The runtime calls report errno, not the Win32 last error: the mapped host path or ENOENT for a path that names
// nothing here.
std::optional<std::string> HostPathOfAnsi(std::string_view ansiPath) {
  // A zero inside the path would cut the host path short at c_str, so such a path names nothing.
  if (ansiPath.find('\0') != std::string_view::npos) return std::nullopt;
  return ToHostPath(AnsiPathToWide(ansiPath));
}

// Only the first letter and the presence of '+' matter, so "rb+" gives O_RDWR. A null, empty or
// unknown mode sets EINVAL.
int OpenFlagsFor(const char* mode, int& error) {
  error = 0;
  if (mode == nullptr || *mode == '\0') {
    error = EINVAL;
    return 0;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: error = EINVAL; return 0;
  }
}

}  // namespace

std::wstring AnsiPathToWide(std::string_view ansiPath) { return text::AnsiToWide(ansiPath); }

int FopenAnsi(UniqueStdioFile& file, std::string_view ansiPath, const char* mode) {
  // The file is emptied first, so every failure leaves it empty.
  file.reset();
  int error = 0;
  const int flags = OpenFlagsFor(mode, error);
  if (error != 0) return error;
  const auto host = HostPathOfAnsi(ansiPath);
  if (!host) return ENOENT;
  struct stat status {};
  // A directory is refused even when it is only opened for reading.
  if (::stat(host->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return EACCES;
  // Writing or appending is refused when detail::IsReadOnlyMode accepts the file's mode.
  if ((flags & O_ACCMODE) != O_RDONLY && ::stat(host->c_str(), &status) == 0 &&
      detail::IsReadOnlyMode(status.st_mode)) {
    return EACCES;
  }
  // The umask further narrows the 0666 mode of a newly created file.
  const int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // fdopen's mode must not ask for more than the descriptor allows; 'b' has no meaning here.
  const char* streamMode = (flags & O_ACCMODE) == O_RDWR ? (mode[0] == 'a' ? "a+" : "r+")
                           : (flags & O_ACCMODE) == O_WRONLY ? (mode[0] == 'a' ? "a" : "w")
                                                             : "r";
  std::FILE* stream = ::fdopen(fd, streamMode);
  if (stream == nullptr) {
    // errno is saved before close can overwrite it.
    const int fdopenError = errno;
    ::close(fd);
    return fdopenError;
  }
  file.reset(stream);
  return 0;
}

int StatAnsi(std::string_view ansiPath, FileInfo& info) {
  const auto host = HostPathOfAnsi(ansiPath);
  struct stat status {};
  // A path that fails to map and one that stat cannot find both report ENOENT.
  if (!host || !detail::StatName(*host, status)) {
    errno = ENOENT;
    return -1;
  }
  info = detail::InfoFromStatus(status, detail::BaseName(*host), false);
  return 0;
}

int RemoveAnsi(std::string_view ansiPath) {
  const auto host = HostPathOfAnsi(ansiPath);
  struct stat status {};
  if (!host || !detail::StatName(*host, status)) {
    errno = ENOENT;
    return -1;
  }
  // Directories and read-only regular files are refused before unlink is tried.
  if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && detail::IsReadOnlyMode(status.st_mode))) {
    errno = EACCES;
    return -1;
  }
  return ::unlink(host->c_str());
}

int RemoveDirectoryAnsi(std::string_view ansiPath) {
  const auto host = HostPathOfAnsi(ansiPath);
  struct stat status {};
  if (!host || !detail::StatName(*host, status)) {
    errno = ENOENT;
    return -1;
  }
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  // For a directory, rmdir's own errno is reported as it stands.
  return ::rmdir(host->c_str());
}

bool SetFileAttributesAnsi(std::string_view ansiPath, std::uint32_t attributes) {
  return SetFileAttributes(AnsiPathToWide(ansiPath), attributes);
}

bool ListDirectoryAnsi(std::string_view ansiFolder, std::vector<AnsiDirEntry>& entries) {
  entries.clear();
  std::vector<DirEntry> wide;
  if (!ListDirectory(AnsiPathToWide(ansiFolder), wide)) return false;
  // The names are converted back to ANSI; entries was cleared first, so it stays empty on failure.
  for (auto& entry : wide) entries.push_back(AnsiDirEntry{text::WideToAnsi(entry.name), entry.info});
  return true;
}

}  // namespace platform::fs
