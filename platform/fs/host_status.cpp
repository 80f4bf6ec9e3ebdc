/*
 * Turns host file-system results into the Windows-style view the file operations report: Win32
 * error codes, attribute bits and FileInfo records. A missing name's error depends on whether its
 * parent folder exists, so callers can tell a missing file from a missing folder. InfoOfName and
 * ListFolder stat names relative to an open folder descriptor and feed the result through
 * InfoFromStatus. ListFolder walks an open DIR and stores each entry's wide name with its info.
 * Failures go through the per-thread last error.
 */
#include "platform/fs/host_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/text.h"

namespace platform::fs::detail {
namespace {

// Trailing slashes go first so the cut lands on the real parent: "/a/b/" gives "/a", "a" gives "."
// and "/a" gives "/".
std::string ParentOf(const std::string& hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& hostPath) {
  struct stat status {};
  return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::uint32_t AttributesOf(const struct stat& status, std::string_view name, bool linkPointsToDirectory) {
  std::uint32_t attributes = 0;
  if (S_ISLNK(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (linkPointsToDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISDIR(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  // A link's own mode bits say nothing about its target, so links never get the read-only bit.
  if (!S_ISLNK(status.st_mode) && IsReadOnlyMode(status.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  // Dot-names are hidden; a lone "." is left out by the size check and ".." by name.
  if (name.size() > 1 && name.front() == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is only returned when no other bit was set, as Windows requires.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace

std::uint32_t ErrorForName(const std::string& hostPath, int errnoValue) {
  // For "/no/such/x" where "/no/such" is not a folder, ENOENT becomes ERROR_PATH_NOT_FOUND;
  // otherwise the plain errno mapping applies.
  if (errnoValue == ENOENT && !IsFolder(ParentOf(hostPath))) return ERROR_PATH_NOT_FOUND;
  return Win32ErrorFromErrno(errnoValue);
}

bool FailForName(const std::string& hostPath, int errnoValue) { return FailWith(ErrorForName(hostPath, errnoValue)); }

bool StatName(const std::string& hostPath, struct stat& status) { return ::lstat(hostPath.c_str(), &status) == 0; }

FileInfo InfoFromStatus(const struct stat& status, std::string_view name, bool linkPointsToDirectory) {
  FileInfo info;
  info.attributes = AttributesOf(status, name, linkPointsToDirectory);
  info.isSymbolicLink = S_ISLNK(status.st_mode);
  info.isDirectory = S_ISDIR(status.st_mode);
  info.isRegularFile = S_ISREG(status.st_mode);
  // Directories and links report size zero; only regular files carry st_size.
  info.size = info.isRegularFile ? static_cast<std::uint64_t>(status.st_size) : 0;
  info.modifiedUnixSeconds = status.st_mtim.tv_sec;
  info.createdUnixSeconds = status.st_ctim.tv_sec;
  return info;
}

FileInfo InfoOfName(int folderFd, const char* name, bool& ok) {
  struct stat status {};
  // The first stat is of the name itself, so a link is seen as a link rather than as its target.
  ok = ::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (!ok) return {};
  struct stat target {};
  // The second stat follows the link; a dangling link fails it and so gets no directory bit.
  const bool linkToFolder =
      S_ISLNK(status.st_mode) && ::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  return InfoFromStatus(status, name, linkToFolder);
}

std::string BaseName(std::string_view hostPath) {
  while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.remove_suffix(1);
  const auto slash = hostPath.rfind('/');
  return std::string(slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1));
}

bool ListFolder(DIR* listing, std::vector<DirEntry>& entries,
                const std::function<bool(std::string_view utf8Name)>& wantsStatus) {
  // Cleared first, so the vector holds only this listing even when the caller reuses it.
  entries.clear();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FileInfo info;
    // A full stat is taken when the file system gives no d_type, when there is no filter, or when
    // the filter asks; otherwise only the type flags come from d_type, and attributes and size
    // keep their defaults.
    if (entry->d_type == DT_UNKNOWN || !wantsStatus || wantsStatus(name)) {
      bool ok = false;
      info = InfoOfName(::dirfd(listing), entry->d_name, ok);
      if (!ok) continue;  // removed while listing
    } else {
      info.isDirectory = entry->d_type == DT_DIR;
      info.isRegularFile = entry->d_type == DT_REG;
      info.isSymbolicLink = entry->d_type == DT_LNK;
    }
    entries.push_back(DirEntry{text::Utf8ToWide(name), info});
  }
  // readdir's null ends the loop whether the folder ended or failed, and the last error is reset
  // to success either way.
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace platform::fs::detail
