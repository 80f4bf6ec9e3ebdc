#pragma once
// The local zone's offsets from UTC over the years ahead, so that the fatal-signal handler can name its dump in
// local time as it is at the moment of the crash, daylight saving included.
//
// Why a table taken beforehand: localtime_r takes a lock and may read the zone file, neither of which a signal
// handler may do. Parsing the zone data ourselves would mean a second reader of zone files and of POSIX TZ rules
// that could disagree with the C library. Instead Build asks the C library itself (localtime_r, before any crash)
// for the offset at every day of the span and bisects each change down to the second; the handler then only
// searches a fixed array: no allocation, no lock, no file. The cost is a few thousand conversions at start-up
// (about a millisecond). A change and its reversal within the same day would go unseen.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::crash {

class UtcOffsetTable {
 public:
  static constexpr std::int64_t kDefaultSpanSeconds = 10LL * 366 * 86400;
  static constexpr std::size_t kMaxChanges = 128;

  // Reads the zone (TZ, or the system's) and records its offset at `from` and every change of it up to
  // `from + spanSeconds`. Not async-signal-safe: call it before a crash can happen.
  void Build(std::int64_t from, std::int64_t spanSeconds = kDefaultSpanSeconds);

  // Seconds east of UTC at the instant: the offset at `from` before it, the last offset known after the span.
  // Async-signal-safe.
  long OffsetAt(std::int64_t epochSeconds) const;

 private:
  struct Change {
    std::int64_t at = 0;  // the first second with the new offset
    long offset = 0;
  };

  long initial_ = 0;
  std::array<Change, kMaxChanges> changes_{};
  std::size_t count_ = 0;
};

}  // namespace platform::crash
