#include "shell/page_history.h"

bool PageHistory::Push(int code, const std::wstring& url) {
  std::lock_guard guard(lock_);
  if (!entries_.empty() && entries_.back().url == url) return false;
  entries_.push_back({code, url});
  return true;
}

void PageHistory::Clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

bool PageHistory::Empty() const {
  std::lock_guard guard(lock_);
  return entries_.empty();
}

std::optional<PageHistoryEntry> PageHistory::Last() const {
  std::lock_guard guard(lock_);
  if (entries_.empty()) return std::nullopt;
  return entries_.back();
}

void PageHistory::DropLast() {
  std::lock_guard guard(lock_);
  if (!entries_.empty()) entries_.pop_back();
}

std::vector<PageHistoryEntry> PageHistory::Entries() const {
  std::lock_guard guard(lock_);
  return {entries_.begin(), entries_.end()};
}
