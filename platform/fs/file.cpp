/*
 * Gives CreateFile-style opens on top of POSIX descriptors. Open maps a Windows path to a host
 * path, and OpenHost first stats the name so CheckExisting can refuse folders, read-only targets
 * and an existing name for CreateNew with Win32 codes. It then opens non-blocking and
 * close-on-exec, refuses anything that is not a regular file, and clears O_NONBLOCK again. Read
 * and Write loop over short transfers and EINTR. Each failure sets the thread's last error, and a
 * successful open sets it too.
 */
#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/host_status.h"
#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"

namespace platform::fs {
namespace {

// The fallback return only covers values outside the enum, which are treated as read-only.
int AccessFlags(Access access) {
  switch (access) {
    case Access::Read: return O_RDONLY;
    case Access::Write: return O_WRONLY;
    case Access::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

bool Writes(Access access) { return access != Access::Read; }

// TruncateExisting carries no O_CREAT, so a missing file fails with ENOENT; CreateNew's O_EXCL
// turns a file created after the stat into EEXIST.
int DispositionFlags(Disposition disposition) {
  switch (disposition) {
    case Disposition::CreateNew: return O_CREAT | O_EXCL;
    case Disposition::CreateAlways: return O_CREAT | O_TRUNC;
    case Disposition::OpenExisting: return 0;
    case Disposition::OpenAlways: return O_CREAT;
    case Disposition::TruncateExisting: return O_TRUNC;
  }
  return 0;
}

// What stands in the way of the open before the host is asked: Windows refuses to open a folder as a file and
// to write a read-only file, and reports an existing name to the creating dispositions.
std::uint32_t CheckExisting(const struct stat& status, Access access, Disposition disposition) {
  // The folder test comes first, so CreateNew on an existing folder gives ERROR_ACCESS_DENIED, not
  // ERROR_FILE_EXISTS.
  if (S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
  if (disposition == Disposition::CreateNew) return ERROR_FILE_EXISTS;
  const bool truncates = disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting;
  // Truncation counts as writing: a read-only file opened with Access::Read and CreateAlways is
  // refused here.
  if ((Writes(access) || truncates) && detail::IsReadOnlyMode(status.st_mode)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

int OpenNonBlocking(const std::string& hostPath, Access access, Disposition disposition) {
  // Non-blocking so that a FIFO in place of a file cannot hang the open; cleared again below.
  const int flags = AccessFlags(access) | DispositionFlags(disposition) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd;
  do {
    // Mode 0666 only matters when the flags include O_CREAT, and the process umask still narrows
    // it.
    fd = ::open(hostPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File File::Open(std::wstring_view windowsPath, Access access, Disposition disposition) {
  const auto host = ToHostPath(windowsPath);
  if (!host) return File();
  return OpenHost(*host, access, disposition);
}

File File::OpenHost(const std::string& hostPath, Access access, Disposition disposition) {
  // TruncateExisting needs write access, and this check fails before anything on disk is touched.
  if (disposition == Disposition::TruncateExisting && !Writes(access)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return File();
  }
  struct stat status {};
  // A failed stat only means `existed` is false; open then reports the real cause. `existed` later
  // chooses ERROR_ALREADY_EXISTS.
  const bool existed = ::stat(hostPath.c_str(), &status) == 0;
  if (existed) {
    if (const auto error = CheckExisting(status, access, disposition); error != ERROR_SUCCESS) {
      SetLastError(error);
      return File();
    }
  }
  const int fd = OpenNonBlocking(hostPath, access, disposition);
  if (fd < 0) {
    const int error = errno;
    // EEXIST can only come from O_EXCL. Other errors are mapped with the name in view; the tests
    // expect ERROR_PATH_NOT_FOUND for "missing/f" and ERROR_FILE_NOT_FOUND for a missing "f".
    SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : detail::ErrorForName(hostPath, error));
    return File();
  }
  // The descriptor is owned before the check, so the early return below closes it through the
  // destructor.
  File file(fd);
  // This catches a FIFO, a device, or a folder swapped in after the stat.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return File();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // As with CreateFile, success still leaves ERROR_ALREADY_EXISTS when CreateAlways or OpenAlways
  // found the file.
  const bool reportsExisting = disposition == Disposition::CreateAlways || disposition == Disposition::OpenAlways;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return file;
}

bool File::Read(std::span<char> buffer, std::size_t& read) {
  read = 0;
  if (!IsValid()) return FailWith(ERROR_INVALID_HANDLE);
  // The loop keeps reading after short reads until the buffer is full or read returns 0. With 2
  // bytes left and an 8-byte buffer, `read` becomes 2, and the next call succeeds with 0.
  while (read < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + read, buffer.size() - read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailWithErrno(errno);
    if (n == 0) break;
    read += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Write(std::string_view bytes) {
  if (!IsValid()) return FailWith(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailWithErrno(errno);
    // A partial write advances the view and writes again, so the call returns true only once every
    // byte is written.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool File::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t* newPosition) {
  if (!IsValid()) return FailWith(ERROR_INVALID_HANDLE);
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // Any lseek failure, such as seeking to -1 from Begin, is reported as ERROR_INVALID_PARAMETER
  // whatever errno says.
  if (position < 0) return FailWith(ERROR_INVALID_PARAMETER);
  if (newPosition) *newPosition = position;
  return true;
}

std::int64_t File::Size() const {
  struct stat status {};
  if (!IsValid() || ::fstat(fd_, &status) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return status.st_size;
}

// ftruncate at the current offset: after Seek(5) on 11 bytes the size becomes 5, and an offset
// past the end extends the file with zero bytes.
bool File::SetEndOfFile() {
  if (!IsValid()) return FailWith(ERROR_INVALID_HANDLE);
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(fd_, position) != 0) return FailWithErrno(errno);
  return true;
}

bool File::Flush() {
  if (!IsValid()) return FailWith(ERROR_INVALID_HANDLE);
  // fsync waits until the data is written to storage, not just handed to the kernel.
  if (::fsync(fd_) != 0) return FailWithErrno(errno);
  return true;
}

void File::Close() {
  // fd_ is set to -1 before close runs, so a second Close or the destructor does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform::fs
