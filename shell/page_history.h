#pragma once
// The pages the main window left, oldest first, for its back button: each entry is the page code that was current
// and the address the browser showed. The current page is never in it. Changed on the UI thread; the lock keeps a
// reader on another thread from seeing an entry half made.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct PageHistoryEntry {
  int code = 0;
  std::wstring url;
  bool operator==(const PageHistoryEntry&) const = default;
};

class PageHistory {
 public:
  // Appends the entry, unless the newest one has exactly the same address (false then).
  bool Push(int code, const std::wstring& url);
  void Clear();
  bool Empty() const;
  std::optional<PageHistoryEntry> Last() const;
  void DropLast();
  std::vector<PageHistoryEntry> Entries() const;

 private:
  mutable std::mutex lock_;
  std::deque<PageHistoryEntry> entries_;
};
