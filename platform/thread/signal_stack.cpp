#include "platform/thread/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace platform {
namespace {

// Room for the crash filter's work (formatting, a backtrace through the unwinder) on top of the signal frame.
constexpr std::size_t kStackSize = 256 * 1024;

// The mapping keeps one inaccessible page below the stack, so a handler that still runs out of room faults at
// once instead of writing over whatever lies below.
class SignalStack {
 public:
  SignalStack() = default;
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;
  ~SignalStack() { Release(); }

  bool Install() {
    if (mapping_ != nullptr) return true;
    const std::size_t guard = PageSize();
    void* mapping = mmap(nullptr, guard + kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return false;
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = kStackSize;
    if (mprotect(mapping, guard, PROT_NONE) != 0 || sigaltstack(&stack, &previous_) != 0) {
      munmap(mapping, guard + kStackSize);
      return false;
    }
    mapping_ = mapping;
    return true;
  }

 private:
  static std::size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
  }

  // Only while ours is still the thread's stack: something that replaced it owns the one in place now.
  void Release() {
    if (mapping_ == nullptr) return;
    const std::size_t guard = PageSize();
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(mapping_) + guard) {
      if (sigaltstack(&previous_, nullptr) != 0) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
      }
    }
    munmap(mapping_, guard + kStackSize);
    mapping_ = nullptr;
  }

  void* mapping_ = nullptr;
  stack_t previous_{};
};

}  // namespace

bool InstallSignalStackForCurrentThread() {
  thread_local SignalStack stack;
  return stack.Install();
}

}  // namespace platform
