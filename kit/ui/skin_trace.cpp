#include "kit/ui/skin_trace.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/trace/trace.h"

namespace ui {
namespace {

// Beyond this many distinct lines the rest go out unfiltered rather than growing the set without bound.
constexpr size_t kRememberedLines = 4096;

}  // namespace

void TraceSkinProblem(std::wstring_view message) {
  static std::mutex lock;
  static std::set<std::wstring, std::less<>> seen;
  {
    std::lock_guard guard(lock);
    if (seen.find(message) != seen.end()) return;
    if (seen.size() < kRememberedLines) seen.emplace(message);
  }
  platform::OutputDebugString(L"kit skin: " + std::wstring(message));
}

}  // namespace ui
