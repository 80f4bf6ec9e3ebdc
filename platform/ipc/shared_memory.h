#pragma once
// A named 256-byte shared area (the Windows file mapping backed by the paging file), kept as a file
// "shm-<name>" in the runtime folder, created 0600 and mapped shared. Content: a zero-terminated text of at
// most 255 bytes; a zero in byte 0 means empty. Writers that must not interleave take the exclusive lock,
// a flock on the area file that dies with its holder.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ipc/unique_fd.h"

namespace platform::ipc {

class SharedMemory {
 public:
  static constexpr std::size_t kSize = 256;
  static constexpr std::size_t kMaxTextBytes = kSize - 1;

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // An existing area only (OpenFileMapping): false when there is none.
  bool Open(std::wstring_view name);
  // Creates the area or opens the one that exists (CreateFileMapping).
  bool Create(std::wstring_view name);
  bool IsOpen() const { return view_ != nullptr; }
  void Close();

  std::string ReadText() const;
  // Cut to 255 bytes, followed by a zero byte.
  void WriteText(std::string_view bytes);
  void Clear();
  bool IsEmpty() const;

  enum class LockWait { kBlock, kTry };

  // Holds the area's cross-process writer lock for its lifetime. kTry returns at once, held or not.
  class ExclusiveLock {
   public:
    explicit ExclusiveLock(const SharedMemory& area, LockWait wait = LockWait::kBlock);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    bool IsHeld() const { return held_; }

   private:
    int fd_;
    bool held_;
  };

 private:
  bool Map(std::wstring_view name, bool create);

  UniqueFd fd_;
  unsigned char* view_ = nullptr;
};

}  // namespace platform::ipc
