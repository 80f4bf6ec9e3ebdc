#include "platform/fs/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "platform/fs/host_status.h"
#include "platform/fs/windows_path_parts.h"
#include "platform/text/text.h"

namespace platform::fs {

namespace detail {

struct FolderListing {
  DIR* listing;
};

void FolderListingCloser::operator()(FolderListing* listing) const {
  ::closedir(listing->listing);
  delete listing;
}

}  // namespace detail

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One part of a path: never a separator, never "." or "..".
bool IsPlainName(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

// The entry of the folder that `name` names when none has that name exactly.
std::optional<std::string> MatchingEntry(int folderFd, std::wstring_view name) {
  const int listingFd = ::openat(folderFd, ".", kFolderFlags);
  if (listingFd < 0) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listingFd), &::closedir);
  if (!listing) {
    ::close(listingFd);
    return std::nullopt;
  }
  return detail::FindEntryNamed(listing.get(), name);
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
  std::optional<std::string> found = MatchingEntry(folderFd, name);
  if (!found || ::fstatat(folderFd, found->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return found;
}

// The whole path in one call when every part is spelled as on disk and none is a link; -1 otherwise (and where the
// kernel has no openat2), for the walk part by part to find out which.
int OpenExactWithoutLinks(int baseFd, const detail::WindowsPathParts& path) {
  if (path.parts.empty()) return -1;
  std::string relative;
  for (const std::wstring& part : path.parts) {
    if (!relative.empty()) relative += '/';
    relative += text::WideToUtf8(part);
  }
  open_how how{};
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  return static_cast<int>(::syscall(SYS_openat2, baseFd, relative.c_str(), &how, sizeof how));
}

bool Succeed() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), listing_(std::move(other.listing_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    listing_ = std::move(other.listing_);
  }
  return *this;
}

void FolderHandle::Close() {
  if (listing_) {
    listing_.reset();  // closes fd_ too
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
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
  if (FolderHandle whole(OpenExactWithoutLinks(folder.fd_, *parts)); whole) {
    Succeed();
    return whole;
  }
  for (const std::wstring& part : parts->parts) {
    folder = folder.OpenFolder(part);
    if (!folder) return {};
  }
  Succeed();
  return folder;
}

FolderHandle FolderHandle::OpenFolder(std::wstring_view name) const {
  if (!IsPlainName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  std::string host = text::WideToUtf8(name);
  FolderHandle child(::openat(fd_, host.c_str(), kFolderFlags | O_NOFOLLOW));
  if (!child && errno == ENOENT) {
    std::optional<std::string> found = MatchingEntry(fd_, name);
    if (!found) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return {};
    }
    host = std::move(*found);
    child = FolderHandle(::openat(fd_, host.c_str(), kFolderFlags | O_NOFOLLOW));
  }
  if (!child) {
    // O_NOFOLLOW refuses a link (ELOOP, or ENOTDIR with O_DIRECTORY); the entry itself tells which it was.
    const int error = errno;
    struct stat status {};
    const bool isLink = ::fstatat(fd_, host.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
    SetLastError(isLink || error == ELOOP ? ERROR_STOPPED_ON_SYMLINK
                 : error == ENOTDIR       ? ERROR_DIRECTORY
                 : error == ENOENT        ? ERROR_PATH_NOT_FOUND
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
  if (fd_ < 0) return FailWith(ERROR_INVALID_HANDLE);
  // The listing reads through the handle's own descriptor: the calls by name take the folder, not its offset.
  if (!listing_) {
    DIR* listing = ::fdopendir(fd_);
    if (listing == nullptr) return FailWithErrno(errno);
    listing_.reset(new detail::FolderListing{listing});
  } else {
    ::rewinddir(listing_->listing);
  }
  return detail::ListFolder(listing_->listing, entries, wantsStatus);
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
