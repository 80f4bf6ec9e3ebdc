/*
 * Tables the local zone's UTC offset over a span, so the offset can later be read without the C
 * library. Build samples localtime_r once a day from the start instant and bisects every change it
 * sees down to the second. Each change is appended in ascending order, until the span ends or
 * kMaxChanges is reached. OffsetAt then binary-searches that array, reading only the object's own
 * fields.
 */
#include "platform/crash/utc_offset_table.h"

#include <time.h>

namespace platform::crash {
namespace {

constexpr std::int64_t kProbeStep = 86400;

// tm_gmtoff gives the seconds east of UTC; a failed conversion counts as offset 0.
long OffsetFromLibrary(std::int64_t epochSeconds) {
  const time_t instant = static_cast<time_t>(epochSeconds);
  tm local{};
  return localtime_r(&instant, &local) ? local.tm_gmtoff : 0;
}

// The first second after `unchanged` whose offset differs from `offset`, knowing that `changed`'s does.
std::int64_t FirstChangedSecond(std::int64_t unchanged, std::int64_t changed, long offset) {
  while (changed - unchanged > 1) {
    const std::int64_t middle = unchanged + (changed - unchanged) / 2;
    if (OffsetFromLibrary(middle) == offset) {
      unchanged = middle;
    } else {
      changed = middle;
    }
  }
  return changed;
}

}  // namespace

void UtcOffsetTable::Build(std::int64_t from, std::int64_t spanSeconds) {
  // tzset picks up any TZ set just before the call. Resetting count_ makes a rebuild replace the
  // old table.
  tzset();
  count_ = 0;
  initial_ = OffsetFromLibrary(from);
  long current = initial_;
  const std::int64_t until = from + spanSeconds;
  // Once the table is full, later changes are not recorded and OffsetAt keeps returning the last
  // recorded offset.
  for (std::int64_t probe = from; probe < until && count_ < kMaxChanges;) {
    const std::int64_t next = probe + kProbeStep < until ? probe + kProbeStep : until;
    if (OffsetFromLibrary(next) == current) {
      probe = next;
      continue;
    }
    const std::int64_t at = FirstChangedSecond(probe, next, current);
    current = OffsetFromLibrary(at);
    changes_[count_++] = Change{at, current};
    // Probing resumes at the change itself, which keeps the changes in ascending order.
    probe = at;
  }
}

long UtcOffsetTable::OffsetAt(std::int64_t epochSeconds) const {
  // The last change at or before the instant, by bisection over the sorted changes.
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (changes_[middle].at <= epochSeconds) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // For changes at 100 and 200, instant 150 ends with low = 1 and gets the first change's offset,
  // while instant 50 gets initial_.
  return low == 0 ? initial_ : changes_[low - 1].offset;
}

}  // namespace platform::crash
