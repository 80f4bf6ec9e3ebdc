/*
 * Maps a named area file from the runtime folder into memory and treats byte 0 as both the first
 * text byte and the empty flag. Map opens or creates the file, grows it to kSize and maps it
 * shared; the descriptor stays open afterwards so ExclusiveLock can flock it. Writers publish byte
 * 0 last with release order and readers load it with acquire order, so a reader that sees a
 * non-zero first byte also sees the rest of the text.
 */
#include "platform/ipc/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/ipc/runtime_dir.h"
#include "platform/text/text.h"

namespace platform::ipc {
namespace {

// Names of 1 to 64 wide characters without '/', '\\' or NUL; the "shm-" prefix also keeps "." and
// ".." from reaching RuntimeFilePath as whole names.
std::string AreaFilePath(std::wstring_view name) {
  if (name.empty() || name.size() > 64) return {};
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c == 0) return {};
  }
  return RuntimeFilePath("shm-" + text::WideToUtf8(name));
}

std::atomic_ref<unsigned char> FirstByte(unsigned char* view) { return std::atomic_ref<unsigned char>(*view); }

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)), view_(std::exchange(other.view_, nullptr)) {}

// Close comes first so this object's own mapping and descriptor are released before it takes over
// the other's; the moved-from object is left closed.
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::move(other.fd_);
    view_ = std::exchange(other.view_, nullptr);
  }
  return *this;
}

bool SharedMemory::Open(std::wstring_view name) { return Map(name, false); }
bool SharedMemory::Create(std::wstring_view name) { return Map(name, true); }

bool SharedMemory::Map(std::wstring_view name, bool create) {
  // Closing first means a failed Map leaves the object closed rather than holding the old area.
  Close();
  const std::string path = AreaFilePath(name);
  if (path.empty()) return false;
  // O_NOFOLLOW refuses a symlink planted at the area's name, and without O_CREAT, Open fails on a
  // missing file; the 0600 mode applies only when the file is created.
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  UniqueFd fd(open(path.c_str(), flags, 0600));
  if (!fd) return false;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A short file would fault on access; areas are always exactly kSize long.
  if (static_cast<std::size_t>(info.st_size) < kSize && ftruncate(fd.Get(), kSize) != 0) return false;
  void* view = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (view == MAP_FAILED) return false;
  // Descriptor and view are stored only once every step succeeded; on the early returns fd closes
  // by itself.
  fd_ = std::move(fd);
  view_ = static_cast<unsigned char*>(view);
  return true;
}

void SharedMemory::Close() {
  if (view_) munmap(view_, kSize);
  view_ = nullptr;
  fd_.Reset();
}

// The scan stops at kMaxTextBytes, so an area whose writer left no zero byte still yields at most
// 255 bytes.
std::string SharedMemory::ReadText() const {
  if (!view_ || FirstByte(view_).load(std::memory_order_acquire) == 0) return {};
  std::size_t length = 0;
  while (length < kMaxTextBytes && view_[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(view_), length);
}

void SharedMemory::WriteText(std::string_view bytes) {
  if (!view_) return;
  if (bytes.size() > kMaxTextBytes) bytes = bytes.substr(0, kMaxTextBytes);
  // Byte 0 goes last so a reader polling it never sees a half-written text.
  if (bytes.size() > 1) std::memcpy(view_ + 1, bytes.data() + 1, bytes.size() - 1);
  // For "abc", bytes 1 and 2 get "bc", byte 3 gets the zero, and only then does byte 0 get 'a'; a
  // 255-byte text puts its zero in byte 255, the last one.
  view_[bytes.size()] = 0;
  FirstByte(view_).store(bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]), std::memory_order_release);
}

// Only byte 0 is zeroed; the old bytes after it remain but are unreachable, since readers stop at
// the empty flag.
void SharedMemory::Clear() {
  if (view_) FirstByte(view_).store(0, std::memory_order_release);
}

bool SharedMemory::IsEmpty() const { return !view_ || FirstByte(view_).load(std::memory_order_acquire) == 0; }

// The lock borrows the area's descriptor without owning it, so the area must stay open for the
// lock's lifetime. flock locks belong to the open file, so two separate opens of one area exclude
// each other even within one process; a closed area gives a lock that is not held.
SharedMemory::ExclusiveLock::ExclusiveLock(const SharedMemory& area, LockWait wait)
    : fd_(area.fd_.Get()), held_(false) {
  if (fd_ < 0) return;
  int rc;
  do {
    // With kTry, LOCK_NB makes a lock held elsewhere fail at once; interrupted waits are retried.
    rc = flock(fd_, LOCK_EX | (wait == LockWait::kTry ? LOCK_NB : 0));
  } while (rc != 0 && errno == EINTR);
  held_ = rc == 0;
}

SharedMemory::ExclusiveLock::~ExclusiveLock() {
  if (held_) flock(fd_, LOCK_UN);
}

}  // namespace platform::ipc
