/*
 * Writes trace text to standard error under one process-wide lock, so traces from different
 * threads never interleave; each write ends with a newline and is flushed at once.
 */
#include "platform/trace/trace.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/text/text.h"

namespace platform {
namespace {
std::mutex& TraceLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void OutputDebugString(std::string_view utf8Text) {
  std::lock_guard guard(TraceLock());
  std::fwrite(utf8Text.data(), 1, utf8Text.size(), stderr);
  if (utf8Text.empty() || utf8Text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

void OutputDebugString(std::wstring_view text) { OutputDebugString(std::string_view(text::WideToUtf8(text))); }

}  // namespace platform
