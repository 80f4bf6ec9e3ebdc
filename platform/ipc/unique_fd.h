/*
 * Holds one descriptor, with -1 meaning none; a move hands it over and leaves -1 behind, copies
 * are refused, and Reset or the destructor closes whatever is held.
 */
#pragma once
// Owns one POSIX file descriptor and closes it once.

#include <utility>

namespace platform::ipc {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }
  explicit operator bool() const { return IsValid(); }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace platform::ipc
