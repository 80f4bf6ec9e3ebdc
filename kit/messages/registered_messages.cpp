/*
 * Maps each name, lowercased, to a fixed message number under one process-wide lock.
 */
#include <map>
#include <mutex>

#include "kit/messages/window_messages.h"
#include "platform/text/text.h"

namespace kit {

UINT RegisterWindowMessage(std::wstring_view name) {
  if (name.empty()) return 0;
  static std::mutex lock;
  static std::map<std::wstring, UINT> numbers;
  std::lock_guard guard(lock);
  std::wstring key = platform::text::ToLower(name);
  auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  // The number is kFirstRegisteredMessage plus the count of names stored so far; past 0xFFFF
  // nothing is stored, so every later new name also gets 0.
  UINT number = kFirstRegisteredMessage + static_cast<UINT>(numbers.size());
  if (number > 0xFFFF) return 0;
  numbers.emplace(std::move(key), number);
  return number;
}

}  // namespace kit
