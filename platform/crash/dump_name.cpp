/*
 * Converts an epoch instant and an offset into calendar fields, then writes them as a fixed-width
 * name. The work is plain integer arithmetic with no library time calls, which lets the signal
 * handler use it. FormatDumpFileNameAt joins the two steps, taking the offset from a prebuilt
 * UtcOffsetTable at the same instant.
 */
#include "platform/crash/dump_name.h"

namespace platform::crash {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Shifting by 719468 days counts from 0000-03-01, which makes the leap day the last day of each
  // year.
  days += 719468;
  // An era is 400 years (146097 days); subtracting 146096 first makes the division round down for
  // negative days.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March as 0, and every 5 months span 153 days.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  // Tracing days 0: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, which
  // gives 1970-01-01.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Digits are filled right to left with zero padding, so 7 at width 2 gives "07"; digits above the
// width are dropped.
char* PutDigits(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

LocalTime LocalTimeFromEpoch(std::int64_t epochSeconds, int millisecond, long utcOffsetSeconds) {
  const std::int64_t local = epochSeconds + utcOffsetSeconds;
  std::int64_t days = local / 86400;
  std::int64_t secondsOfDay = local % 86400;
  // Turns truncation into floor division. For example, local -3600 gives days -1 and secondsOfDay
  // 82800, which is 1969-12-31 23:00:00.
  if (secondsOfDay < 0) {
    secondsOfDay += 86400;
    --days;
  }
  LocalTime time;
  CivilFromDays(days, time.year, time.month, time.day);
  time.hour = static_cast<int>(secondsOfDay / 3600);
  time.minute = static_cast<int>(secondsOfDay / 60 % 60);
  time.second = static_cast<int>(secondsOfDay % 60);
  time.millisecond = millisecond;
  return time;
}

std::size_t FormatDumpFileName(const LocalTime& time, char* out, std::size_t outSize) {
  // Years outside four digits are refused with 0, just like a buffer that is too small.
  if (outSize < kDumpFileNameLength + 1 || time.year < 0 || time.year > 9999) return 0;
  char* p = out;
  p = PutDigits(p, time.year, 4);
  *p++ = '-';
  p = PutDigits(p, time.month, 2);
  *p++ = '-';
  p = PutDigits(p, time.day, 2);
  *p++ = ' ';
  p = PutDigits(p, time.hour, 2);
  *p++ = '-';
  p = PutDigits(p, time.minute, 2);
  *p++ = '-';
  p = PutDigits(p, time.second, 2);
  *p++ = '-';
  p = PutDigits(p, time.millisecond, 3);
  *p++ = '.';
  *p++ = 'd';
  *p++ = 'm';
  *p++ = 'p';
  *p = '\0';
  // Always 27 for an accepted time.
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatDumpFileNameAt(const UtcOffsetTable& zone, std::int64_t epochSeconds, int millisecond, char* out,
                                 std::size_t outSize) {
  return FormatDumpFileName(LocalTimeFromEpoch(epochSeconds, millisecond, zone.OffsetAt(epochSeconds)), out, outSize);
}

}  // namespace platform::crash
