#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/fs/fs.h"
#include "platform/registry/hive_lock.h"
#include "platform/registry/hive_reader.h"
#include "platform/registry/hive_writer.h"
#include "platform/trace/trace.h"

namespace platform::registry {
namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The whole file through one descriptor, so that what is read and the identity recorded for it agree. The buffer
// is kept from read to read (a hive read again is mostly the same size, and fresh memory of that size costs a page
// fault for every page) and not cleared first: every byte of it that counts is read.
bool ReadFileAndStatus(const std::string& path, std::unique_ptr<char[]>& bytes, std::size_t& capacity,
                       std::size_t& size, struct stat& status) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  size = 0;
  if (ok) {
    const auto length = static_cast<std::size_t>(status.st_size);
    if (length > capacity) {
      bytes.reset();
      bytes = std::make_unique_for_overwrite<char[]>(length);
      capacity = length;
    }
    while (size < length) {
      const ssize_t n = ::read(fd, bytes.get() + size, length - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

HiveFile::HiveFile(std::string hostPath, std::u16string rootPath)
    : hostPath_(std::move(hostPath)), rootPath_(std::move(rootPath)) {}

HiveFile::Identity HiveFile::IdentityOf(const struct stat& status) {
  Identity identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modifiedNs = Nanoseconds(status.st_mtim);
  identity.changedNs = Nanoseconds(status.st_ctim);
  return identity;
}

bool HiveFile::CurrentIdentity(const std::string& path, Identity& identity) {
  struct stat status {};
  identity = Identity{};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
  identity = IdentityOf(status);
  return true;
}

void HiveFile::ResetToEmpty() {
  tree_ = HiveTree(&memory_);
  tree_.setRootPath(rootPath_);
  tree_.setHeader(HiveWriter::NewHeader(rootPath_));
  damaged_ = false;
  ++generation_;
}

void HiveFile::Load(const Identity& seen) {
  known_ = false;
  if (!seen.exists) {
    ResetToEmpty();
    identity_ = seen;
    known_ = true;
    return;
  }
  std::size_t size = 0;
  struct stat status {};
  if (!ReadFileAndStatus(hostPath_, readBuffer_, readCapacity_, size, status)) {
    // Unreadable (or replaced by something that is not a file): nothing to read, and nothing may be written.
    ResetToEmpty();
    damaged_ = true;
    return;
  }
  Parse(std::string_view(readBuffer_.get(), size));
  identity_ = IdentityOf(status);
  known_ = true;
}

void HiveFile::Parse(std::string_view bytes) {
  HiveTree tree(&memory_);
  const HiveReadResult result = HiveReader::Read(bytes, tree);
  if (tree.rootPath().empty()) tree.setRootPath(rootPath_);
  tree_ = std::move(tree);
  damaged_ = !result.clean;
  ++generation_;
  if (!result.clean) {
    OutputDebugString("registry: " + hostPath_ + " line " + std::to_string(result.firstBadLine) + ": " +
                      result.problem + "; the hive is read as far as it goes and will not be written");
  }
}

void HiveFile::Adopt(const std::string& bytes) {
  known_ = false;
  Parse(bytes);
}

LSTATUS HiveFile::EditInMemory(const std::function<LSTATUS(HiveTree&)>& edit) {
  if (damaged_) return ERROR_BADDB;
  const LSTATUS status = edit(tree_);
  if (status == ERROR_SUCCESS) ++generation_;
  return status;
}

void HiveFile::Release() {
  tree_ = HiveTree();
  memory_.Release();
  readBuffer_.reset();
  readCapacity_ = 0;
  known_ = false;
  ++generation_;
}

void HiveFile::Refresh() {
  Identity now;
  if (!CurrentIdentity(hostPath_, now)) {
    if (!known_ || !damaged_) {
      ResetToEmpty();
      damaged_ = true;
      known_ = false;
    }
    return;
  }
  if (known_ && now == identity_) return;
  Load(now);
}

LSTATUS HiveFile::Modify(const std::function<LSTATUS(HiveTree&)>& edit) {
  HiveLock lock(hostPath_);
  if (!lock.IsHeld()) return Win32ErrorFromErrno(lock.error());
  Refresh();
  if (damaged_) return ERROR_BADDB;
  const LSTATUS status = edit(tree_);
  if (status != ERROR_SUCCESS) return status;
  ++generation_;
  const std::string bytes = HiveWriter::Write(tree_);
  // Whatever happens next, the tree in memory is ahead of the file until it is read again.
  known_ = false;
  if (!fs::ReplaceHostFileAtomically(hostPath_, bytes)) {
    const LSTATUS error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_CANTWRITE;
  }
  Identity written;
  if (CurrentIdentity(hostPath_, written) && written.exists) {
    identity_ = written;
    known_ = true;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
