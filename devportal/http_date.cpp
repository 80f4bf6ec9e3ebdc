/*
 * Writes and reads HTTP dates in GMT. FormatHttpDate splits a time into a day and a time of day,
 * then prints IMF-fixdate with English names taken from fixed tables. ParseHttpDate tries the
 * fixdate, RFC 850 and asctime readers in that order. Each reader drives a DateScanner that
 * consumes the text piece by piece and stays failed from the first mismatch on, so the reader
 * checks only once, at the end, that the whole text was taken. The first reader that takes the
 * whole text decides the answer, and ToTime then gives a time, or nullopt for an impossible date.
 */
#include "devportal/http_date.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace devportal {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the text piece by piece; any mismatch leaves it failed.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }
  // Needs both success and nothing left over, so a trailing space after "GMT" fails the whole
  // reading.
  bool AtEnd() const { return ok_ && rest_.empty(); }

  void Literal(std::string_view expected) {
    // substr from position 0 never throws, and a rest shorter than `expected` yields a shorter
    // view that cannot compare equal, so short input simply fails.
    if (ok_ && rest_.substr(0, expected.size()) == expected) {
      rest_.remove_prefix(expected.size());
    } else {
      ok_ = false;
    }
  }

  // Exactly `width` digits; a leading blank stands for a zero when `blankPadded` (asctime's day).
  unsigned Number(size_t width, bool blankPadded = false) {
    if (!ok_ || rest_.size() < width) {
      ok_ = false;
      return 0;
    }
    std::string_view digits = rest_.substr(0, width);
    // Example: asctime's " 6" is read as "6" and gives 6, while two full columns are still
    // consumed below.
    if (blankPadded && digits.front() == ' ') digits.remove_prefix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts neither a sign nor a blank, and the end must reach the full width, so
    // "+7" or "4a" leave the scanner failed.
    if (error != std::errc() || end != digits.data() + digits.size()) ok_ = false;
    rest_.remove_prefix(width);
    return value;
  }

  // One of `names`; its index.
  template <size_t N>
  unsigned Name(const std::array<std::string_view, N>& names) {
    // Names are tried in table order and compared case-sensitively, so "nov" matches no month.
    for (unsigned i = 0; ok_ && i < N; ++i) {
      if (rest_.substr(0, names[i].size()) == names[i]) {
        rest_.remove_prefix(names[i].size());
        return i;
      }
    }
    ok_ = false;
    return 0;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

struct DateParts {
  int year = 0;
  // Index into kMonths; ToTime adds 1 for the calendar month.
  unsigned month = 0;  // 0-based
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

void ReadTime(DateScanner& scan, DateParts& parts) {
  parts.hour = scan.Number(2);
  scan.Literal(":");
  parts.minute = scan.Number(2);
  scan.Literal(":");
  parts.second = scan.Number(2);
}

std::optional<DateParts> ReadFixdate(std::string_view text) {
  DateScanner scan(text);
  DateParts parts;
  scan.Name(kDays);
  scan.Literal(", ");
  parts.day = scan.Number(2);
  scan.Literal(" ");
  parts.month = scan.Name(kMonths);
  scan.Literal(" ");
  parts.year = static_cast<int>(scan.Number(4));
  scan.Literal(" ");
  ReadTime(scan, parts);
  scan.Literal(" GMT");
  if (!scan.AtEnd()) return std::nullopt;
  return parts;
}

// Two-digit years are read as the nearest century that is not more than 50 years ahead.
int FullYear(unsigned twoDigits) {
  // Example: in 2026, "94" gives 2094, which is more than 2076, so the year becomes 1994; "30"
  // gives 2030 and stays.
  const int now = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
  int year = now / 100 * 100 + static_cast<int>(twoDigits);
  if (year > now + 50) year -= 100;
  return year;
}

std::optional<DateParts> ReadRfc850(std::string_view text) {
  DateScanner scan(text);
  DateParts parts;
  scan.Name(kLongDays);
  scan.Literal(", ");
  parts.day = scan.Number(2);
  scan.Literal("-");
  parts.month = scan.Name(kMonths);
  scan.Literal("-");
  parts.year = FullYear(scan.Number(2));
  scan.Literal(" ");
  ReadTime(scan, parts);
  scan.Literal(" GMT");
  if (!scan.AtEnd()) return std::nullopt;
  return parts;
}

std::optional<DateParts> ReadAsctime(std::string_view text) {
  DateScanner scan(text);
  DateParts parts;
  scan.Name(kDays);
  scan.Literal(" ");
  parts.month = scan.Name(kMonths);
  scan.Literal(" ");
  parts.day = scan.Number(2, /*blankPadded=*/true);
  scan.Literal(" ");
  ReadTime(scan, parts);
  scan.Literal(" ");
  parts.year = static_cast<int>(scan.Number(4));
  if (!scan.AtEnd()) return std::nullopt;
  return parts;
}

// The moment the parts name, when they name a real one. The day name is redundant and not checked.
std::optional<sys_seconds> ToTime(const DateParts& parts) {
  const year_month_day date{year(parts.year), month(parts.month + 1), day(parts.day)};
  // year_month_day::ok rejects days such as 29 Feb 2025. A second of 60 is let through and lands
  // on the next minute's first second.
  if (!date.ok() || parts.hour > 23 || parts.minute > 59 || parts.second > 60) return std::nullopt;
  return sys_days(date) + hours(parts.hour) + minutes(parts.minute) + seconds(parts.second);
}

}  // namespace

std::string FormatHttpDate(sys_seconds time) {
  // floor, unlike truncation, keeps the time of day non-negative for moments before 1970 as well.
  const sys_days dayStart = floor<days>(time);
  const year_month_day date(dayStart);
  const hh_mm_ss clock(time - dayStart);
  // A four-digit year gives a fixdate of 29 characters; snprintf cuts anything longer to fit the
  // 40 bytes.
  char text[40];
  // c_encoding counts Sunday as 0, matching kDays; months are 1-based, hence the -1 index.
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[weekday(dayStart).c_encoding()].data(), static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1].data(), static_cast<int>(date.year()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::optional<sys_seconds> ParseHttpDate(std::string_view text) {
  // The first reader whose form matches decides, even when ToTime then rejects its parts; later
  // forms are not tried.
  for (auto read : {ReadFixdate, ReadRfc850, ReadAsctime}) {
    if (const auto parts = read(text)) return ToTime(*parts);
  }
  return std::nullopt;
}

}  // namespace devportal
