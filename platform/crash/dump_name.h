#pragma once
// The crash dump's file name, "YYYY-MM-DD HH-MM-SS-mmm.dmp" in local time. Written for the fatal-signal
// handler: no allocation, no locks, no locale, no time-zone files (the zone's offsets are tabled beforehand).

#include <cstddef>
#include <cstdint>

#include "platform/crash/utc_offset_table.h"

namespace platform::crash {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Wall-clock time of the epoch instant plus the zone's offset east of UTC.
LocalTime LocalTimeFromEpoch(std::int64_t epochSeconds, int millisecond, long utcOffsetSeconds);

inline constexpr std::size_t kDumpFileNameLength = 27;  // "2024-03-05 14-07-09-042.dmp"

// Writes the name and a terminating zero into out (at least kDumpFileNameLength + 1 bytes). Returns the
// number of characters written (without the zero), or 0 when out is too small.
std::size_t FormatDumpFileName(const LocalTime& time, char* out, std::size_t outSize);

// The name for a crash at the instant, in the zone's local time at that instant.
std::size_t FormatDumpFileNameAt(const UtcOffsetTable& zone, std::int64_t epochSeconds, int millisecond, char* out,
                                 std::size_t outSize);

}  // namespace platform::crash
