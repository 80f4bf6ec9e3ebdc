#include "platform/fs/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "platform/fs/host_status.h"
#include "platform/fs/windows_path_parts.h"
#include "platform/text/text.h"

namespace platform::fs {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One part of a path: never a separator, never "." or "..".
bool IsPlainName(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

// The host name of the entry `name` names in the folder, and its status (the entry itself, links not followed).
std::optional<std::string> EntryName(int folderFd, std::wstring_view name, struct stat& status) {
  if (!IsPlainName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::string host = text::WideToUtf8(name);
  if (::fstatat(folderFd, host.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return host;
  if (errno != ENOENT) {
    FailWithErrno(errno);
    return std::nullopt;
  }
  const int listingFd = ::openat(folderFd, ".", kFolderFlags);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(listingFd < 0 ? nullptr : ::fdopendir(listingFd), &::closedir);
  if (!listing && listingFd >= 0) ::close(listingFd);
  std::optional<std::string> found = listing ? detail::FindEntryNamed(listing.get(), name) : std::nullopt;
  if (!found || ::fstatat(folderFd, found->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return found;
}

bool Succeed() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderHandle FolderHandle::Open(std::wstring_view windowsPath) {
  const auto parts = detail::SplitWindowsPath(windowsPath);
  if (!parts) return {};
  if (parts->hostBase.empty()) {  // relative: no drive to start from
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  FolderHandle folder(::open(parts->hostBase.c_str(), kFolderFlags));
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  for (const std::wstring& part : parts->parts) {
    folder = folder.OpenFolder(part);
    if (!folder) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
      return {};
    }
  }
  Succeed();
  return folder;
}

FolderHandle FolderHandle::OpenFolder(std::wstring_view name) const {
  struct stat status {};
  const std::optional<std::string> host = EntryName(fd_, name, status);
  if (!host) return {};
  if (S_ISLNK(status.st_mode)) {
    SetLastError(ERROR_STOPPED_ON_SYMLINK);
    return {};
  }
  FolderHandle child(::openat(fd_, host->c_str(), kFolderFlags | O_NOFOLLOW));
  if (!child) {
    // Replaced since its status was read: a link now, or no folder.
    const int error = errno;
    const bool isLink = ::fstatat(fd_, host->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
    SetLastError(isLink || error == ELOOP ? ERROR_STOPPED_ON_SYMLINK
                 : error == ENOTDIR       ? ERROR_DIRECTORY
                                          : Win32ErrorFromErrno(error));
    return {};
  }
  Succeed();
  return child;
}

bool FolderHandle::GetInfo(std::wstring_view name, FileInfo& info) const {
  struct stat status {};
  const std::optional<std::string> host = EntryName(fd_, name, status);
  if (!host) return false;
  bool ok = false;
  info = detail::InfoOfName(fd_, host->c_str(), ok);
  return ok ? Succeed() : FailWith(ERROR_FILE_NOT_FOUND);
}

bool FolderHandle::List(std::vector<DirEntry>& entries,
                        const std::function<bool(std::string_view utf8Name)>& wantsStatus) const {
  entries.clear();
  const int listingFd = ::openat(fd_, ".", kFolderFlags);
  if (listingFd < 0) return FailWithErrno(errno);
  return detail::ListOpenFolder(listingFd, entries, wantsStatus);
}

bool FolderHandle::DeleteFile(std::wstring_view name) const {
  struct stat status {};
  const std::optional<std::string> host = EntryName(fd_, name, status);
  if (!host) return false;
  if (S_ISDIR(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (S_ISREG(status.st_mode) && detail::IsReadOnlyMode(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  // Removes the name in this folder, whatever it has become meanwhile; a folder refuses it (EISDIR).
  if (::unlinkat(fd_, host->c_str(), 0) != 0) return FailWithErrno(errno);
  return Succeed();
}

bool FolderHandle::RemoveFolder(std::wstring_view name) const {
  struct stat status {};
  const std::optional<std::string> host = EntryName(fd_, name, status);
  if (!host) return false;
  if (!S_ISDIR(status.st_mode)) return FailWith(ERROR_DIRECTORY);
  if (::unlinkat(fd_, host->c_str(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    return error == ENOTDIR ? FailWith(ERROR_DIRECTORY) : FailWithErrno(error == EEXIST ? ENOTEMPTY : error);
  }
  return Succeed();
}

bool FolderHandle::SetAttributes(std::wstring_view name, std::uint32_t attributes) const {
  struct stat status {};
  const std::optional<std::string> host = EntryName(fd_, name, status);
  if (!host) return false;
  if (S_ISLNK(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (status.st_mode & ~mode_t{0222})
                                                             : (status.st_mode | S_IWUSR);
  // Never through a link, also one that took the name since its status was read (EOPNOTSUPP then).
  if (::fchmodat(fd_, host->c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == EOPNOTSUPP ? FailWith(ERROR_ACCESS_DENIED) : FailWithErrno(errno);
  }
  return Succeed();
}

}  // namespace platform::fs
