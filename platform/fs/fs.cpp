/*
 * Gives Win32 file calls their Windows meanings over host files. Each public call maps its
 * Windows-form path with ToHostPath and returns at once if that fails. It then looks at the name
 * with detail::StatName, whose result can describe a link itself because S_ISLNK is tested on it,
 * or with stat, which follows links. Finally it makes the POSIX call and turns errno into the
 * thread's last error. Every save goes through ReplaceHostFileWith, which writes a temporary
 * beside the target, syncs it and renames it over the target; a move across devices reuses it
 * through CopyHostFile. The temp folder comes from a mutex-guarded override or from $TMPDIR or
 * /tmp, and is checked to be private on every call.
 */
#include "platform/fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/fs/host_status.h"
#include "platform/text/text.h"

namespace platform::fs {
namespace {

// Owns one descriptor and closes it when it leaves scope. It can be built straight from open()'s
// result: a negative value is kept but never closed. Copying is deleted so the descriptor is
// closed only once.
struct UniqueFd {
  explicit UniqueFd(int value) : fd(value) {}
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int fd;
};

// The first status describes the name itself. A second stat follows a link only to learn whether
// it points at a folder, so a link to a folder can be reported with the directory bit and a
// dangling link without it. On nullopt, errno still holds StatName's failure, and callers
// translate that errno.
std::optional<FileInfo> InfoOfHostName(const std::string& host) {
  struct stat status {};
  if (!detail::StatName(host, status)) return std::nullopt;
  struct stat target {};
  const bool linkToFolder = S_ISLNK(status.st_mode) && ::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  return detail::InfoFromStatus(status, detail::BaseName(host), linkToFolder);
}

// The mode a new file gets from open(…, 0666) under the process's umask, read without changing the umask
// (umask() itself is process-wide and racy).
mode_t DefaultNewFileMode() {
  // Computed once per process. The Umask line of /proc/self/status is octal, and the last matching
  // line wins; if the file or the line is missing, 022 is assumed, giving 0644. Example: a umask
  // of 027 gives 0666 & ~027 = 0640.
  static const mode_t mode = [] {
    mode_t umaskValue = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
      std::array<char, 256> line{};
      while (std::fgets(line.data(), line.size(), status)) {
        unsigned value = 0;
        if (std::sscanf(line.data(), "Umask: %o", &value) == 1) umaskValue = static_cast<mode_t>(value);
      }
      std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~umaskValue);
  }();
  return mode;
}

// Examples: "a/b/f" gives "a/b", "/f" gives "/", and "f" gives ".". The temporary file is made in
// this folder so that the later rename stays on one file system.
std::string FolderOf(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Loops because write may take fewer bytes than asked for. EINTR is retried; any other failure
// returns false with errno left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Syncs the folder so that the rename itself reaches the disk. The call has no result, so a
// failure here does not undo a replace that already happened.
void SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd >= 0) ::fsync(fd.fd);
}

// Writes a new file beside the target through `fill`, flushes it and renames it over the target, so the target is
// either the old file or the whole new one. The target keeps its permission bits.
bool ReplaceHostFileWith(const std::string& hostPath, const std::function<bool(int fd)>& fill) {
  struct stat existing {};
  const bool existed = ::stat(hostPath.c_str(), &existing) == 0;
  // stat follows links. A folder or a read-only file in the target's place is refused before
  // anything is created, so a refused replace leaves the folder untouched.
  if (existed && (!S_ISREG(existing.st_mode) || detail::IsReadOnlyMode(existing.st_mode))) {
    return FailWith(ERROR_ACCESS_DENIED);
  }
  const std::string folder = FolderOf(hostPath);
  // The temporary is ".<name>.XXXXXX" in the target's folder; mkostemp fills in the X's and
  // creates the file exclusively. When the folder is missing the call fails here, and the tests
  // expect ERROR_PATH_NOT_FOUND.
  std::string temporary = folder + "/." + detail::BaseName(hostPath) + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.fd < 0) return detail::FailForName(temporary, errno);
  // The existing file's mode bits, including 07000, are kept; a new file gets what open(…, 0666)
  // would give. Example: a 0640 target stays 0640.
  const mode_t mode = existed ? (existing.st_mode & 07777) : DefaultNewFileMode();
  // The steps run in order and stop at the first failure. The data is fsynced before the rename,
  // so the name never points at bytes that are not yet on disk.
  if (::fchmod(fd.fd, mode) != 0 || !fill(fd.fd) || ::fsync(fd.fd) != 0 ||
      ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    // errno is saved before unlink can overwrite it. Removing the temporary leaves no partial file
    // behind.
    const int error = errno;
    ::unlink(temporary.c_str());
    return FailWithErrno(error);
  }
  SyncFolder(folder);
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Streams the source, opened by host path, into the atomic replace in 64 KiB chunks. A read or
// write failure makes the lambda return false, which discards the temporary and leaves the target
// as it was.
bool CopyHostFile(const std::string& from, const std::string& to) {
  File source = File::OpenHost(from, Access::Read, Disposition::OpenExisting);
  if (!source) return false;
  return ReplaceHostFileWith(to, [&source](int fd) {
    std::array<char, 65536> chunk{};
    for (;;) {
      std::size_t read = 0;
      if (!source.Read(chunk, read)) return false;
      if (read == 0) return true;
      if (!WriteAll(fd, std::string_view(chunk.data(), read))) return false;
    }
  });
}

struct TempConfig {
  std::mutex mutex;
  std::string overrideFolder;
};

// A function-local static, so it is built on first use; its mutex guards overrideFolder.
TempConfig& Temp() {
  static TempConfig config;
  return config;
}

// The folder must be ours alone: a real folder (not a link), owned by this user, closed to everyone else.
bool MakePrivateFolder(const std::string& folder) {
  // EEXIST is accepted, and lstat then checks what is really there. A link is not S_ISDIR under
  // lstat, and a folder owned by another uid is also refused.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) return false;
  // Any group or other bits are closed. Example: an existing 0777 folder becomes 0700, which is
  // what TempFolderIsPrivate checks.
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

std::string DefaultTempFolder() {
  std::string base = "/tmp";
  // TMPDIR is used only when it is an absolute path. Trailing slashes are then trimmed, keeping a
  // lone "/". Example: TMPDIR=/var/tmp/ with uid 1000 gives /var/tmp/vovozad-1000.
  if (const char* env = std::getenv("TMPDIR"); env && *env == '/') base = env;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/vovozad-" + std::to_string(::getuid());
}

}  // namespace

// When ToHostPath fails, the function returns without setting an error itself. A success does not
// touch the last error, and the attribute test relies on that.
std::uint32_t GetFileAttributes(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  const auto info = InfoOfHostName(*host);
  if (!info) {
    detail::FailForName(*host, errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return info->attributes;
}

bool SetFileAttributes(std::wstring_view path, std::uint32_t attributes) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  struct stat status {};
  if (::stat(host->c_str(), &status) != 0) return detail::FailForName(*host, errno);
  // stat follows links, so a link's target is changed. READONLY clears all three write bits, while
  // clearing it restores the owner's write bit only. Example: 0664 goes to 0444, then back to
  // 0644. Other attribute bits are ignored.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (status.st_mode & ~mode_t{0222})
                                                             : (status.st_mode | S_IWUSR);
  if (::chmod(host->c_str(), mode & 07777) != 0) return FailWithErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool PathFileExists(std::wstring_view path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(std::wstring_view path) {
  const auto attributes = GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectory(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  if (::mkdir(host->c_str(), 0777) != 0) {
    const int error = errno;
    // A missing parent gives ENOENT, which is reported as ERROR_PATH_NOT_FOUND; other errors go
    // through the general errno mapping.
    return FailWith(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::uint32_t SHCreateDirectoryEx(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return GetLastError();
  struct stat status {};
  // stat follows links, so a link to a folder counts as an existing folder (ERROR_ALREADY_EXISTS).
  if (::stat(host->c_str(), &status) == 0) {
    const std::uint32_t result = S_ISDIR(status.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    SetLastError(result);
    return result;
  }
  // Create each missing level from the top; a level that is already a folder is passed over.
  std::size_t position = host->front() == '/' ? 1 : 0;
  // Empty parts, from doubled or trailing slashes, are skipped by end > position. Example: "/a/b"
  // tries "/a" and then "/a/b".
  while (position <= host->size()) {
    std::size_t end = host->find('/', position);
    if (end == std::string::npos) end = host->size();
    const std::string prefix = host->substr(0, end);
    if (end > position && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      const std::uint32_t result = Win32ErrorFromErrno(errno);
      SetLastError(result);
      return result;
    }
    // An existing level must be a folder. For "file/sub", mkdir("file") gives EEXIST, and stat
    // then finds a file, so the result is ERROR_PATH_NOT_FOUND.
    if (end > position && (::stat(prefix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return ERROR_PATH_NOT_FOUND;
    }
    position = end + 1;
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

bool RemoveDirectory(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  struct stat status {};
  if (!detail::StatName(*host, status)) return detail::FailForName(*host, errno);
  // A link to a folder is S_ISLNK here, so it gets ERROR_DIRECTORY and rmdir never works through
  // it.
  if (!S_ISDIR(status.st_mode)) return FailWith(ERROR_DIRECTORY);
  // POSIX lets rmdir report a non-empty folder as either EEXIST or ENOTEMPTY; both are mapped to
  // the same error.
  if (::rmdir(host->c_str()) != 0) return FailWithErrno(errno == EEXIST ? ENOTEMPTY : errno);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool DeleteFile(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  struct stat status {};
  if (!detail::StatName(*host, status)) return detail::FailForName(*host, errno);
  if (S_ISDIR(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  // The read-only rule is skipped for links, whose own mode bits mean nothing. unlink removes the
  // link, never its target.
  if (!S_ISLNK(status.st_mode) && detail::IsReadOnlyMode(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (::unlink(host->c_str()) != 0) return FailWithErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool MoveFileEx(std::wstring_view from, std::wstring_view to, std::uint32_t flags) {
  const auto source = ToHostPath(from);
  // The target is mapped only when the source was mapped, so a failed source mapping returns
  // first.
  const auto target = source ? ToHostPath(to) : std::nullopt;
  if (!source || !target) return false;
  struct stat sourceStatus {};
  if (!detail::StatName(*source, sourceStatus)) return detail::FailForName(*source, errno);
  struct stat targetStatus {};
  if (detail::StatName(*target, targetStatus)) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FailWith(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(targetStatus.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    // rename would silently replace a read-only file, so it is refused here with
    // ERROR_ACCESS_DENIED.
    if (S_ISREG(targetStatus.st_mode) && detail::IsReadOnlyMode(targetStatus.st_mode)) {
      return FailWith(ERROR_ACCESS_DENIED);
    }
  }
  if (::rename(source->c_str(), target->c_str()) == 0) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  const int error = errno;
  // Only EXDEV (source and target on different devices) falls through to copying; any other
  // failure is reported for the target.
  if (error != EXDEV) return detail::FailForName(*target, error);
  if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sourceStatus.st_mode)) return FailWith(ERROR_NOT_SAME_DEVICE);
  // The copy goes through the atomic replace. The source's unlink is not checked, so success is
  // reported once the copy is in place.
  if (!CopyHostFile(*source, *target)) return false;
  ::unlink(source->c_str());
  SetLastError(ERROR_SUCCESS);
  return true;
}

// info is written only on success.
bool GetFileInfo(std::wstring_view path, FileInfo& info) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  const auto found = InfoOfHostName(*host);
  if (!found) return detail::FailForName(*host, errno);
  info = *found;
  return true;
}

std::int64_t GetFileSize(std::wstring_view path) {
  const auto host = ToHostPath(path);
  if (!host) return -1;
  struct stat status {};
  if (::stat(host->c_str(), &status) != 0) {
    detail::FailForName(*host, errno);
    return -1;
  }
  // Applied after links are followed, so a link to a regular file reports that file's size.
  if (!S_ISREG(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return status.st_size;
}

bool ListDirectory(std::wstring_view folder, std::vector<DirEntry>& entries) {
  return ListDirectorySelective(folder, entries, [](std::string_view) { return true; });
}

bool ListDirectorySelective(std::wstring_view folder, std::vector<DirEntry>& entries,
                            const std::function<bool(std::string_view utf8Name)>& wantsStatus) {
  // entries is cleared first, so it is empty after any failure.
  entries.clear();
  const auto host = ToHostPath(folder);
  if (!host) return false;
  const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // O_NOFOLLOW makes a link in the folder's place fail with ELOOP. That is reported like a file
  // (ENOTDIR), so the link is not entered.
  if (fd < 0) return detail::FailForName(*host, errno == ENOTDIR || errno == ELOOP ? ENOTDIR : errno);
  // On success the DIR owns fd, and closedir closes it. On failure fdopendir does not take fd, so
  // it is closed by hand.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), &::closedir);
  if (!listing) {
    const int error = errno;
    ::close(fd);
    return FailWithErrno(error);
  }
  return detail::ListFolder(listing.get(), entries, wantsStatus);
}

bool ReadWholeFile(std::wstring_view path, std::string& bytes) {
  // On a read failure, bytes may keep what was appended before the failure.
  bytes.clear();
  File file = File::Open(path, Access::Read, Disposition::OpenExisting);
  if (!file) return false;
  const std::int64_t size = file.Size();
  // The size is only a reservation hint. The loop reads until a zero-length read, so a file that
  // changes size is read as it currently is.
  if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
  std::array<char, 65536> chunk{};
  for (;;) {
    std::size_t read = 0;
    if (!file.Read(chunk, read)) return false;
    if (read == 0) break;
    bytes.append(chunk.data(), read);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ReplaceFileAtomically(std::wstring_view path, std::string_view bytes) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  return ReplaceHostFileAtomically(*host, bytes);
}

bool ReplaceHostFileAtomically(const std::string& hostPath, std::string_view bytes) {
  return ReplaceHostFileWith(hostPath, [bytes](int fd) { return WriteAll(fd, bytes); });
}

std::wstring GetTempPath() {
  std::string folder;
  {
    // The override is copied under the lock, and the lock is released before any file-system work.
    std::lock_guard lock(Temp().mutex);
    folder = Temp().overrideFolder;
  }
  if (folder.empty()) folder = DefaultTempFolder();
  // The folder is checked on every call. A folder later replaced by a link, or taken over by
  // another owner, gives an empty result.
  if (!MakePrivateFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return FromHostPath(folder) + L"\\";
}

void SetTempFolderForTesting(std::string hostFolder) {
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
  // Trailing slashes are trimmed beforehand, so "/x/" and "/x" select the same folder; an empty
  // text makes GetTempPath use the default again.
  std::lock_guard lock(Temp().mutex);
  Temp().overrideFolder = std::move(hostFolder);
}

}  // namespace platform::fs
