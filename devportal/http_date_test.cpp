/*
 * Checks ParseHttpDate on the three forms of one moment, on edge dates and on near misses of each
 * rule, and checks that FormatHttpDate writes fixdate text that parses back to the same time.
 */
#include "devportal/http_date.h"

#include <gtest/gtest.h>


namespace {

using namespace std::chrono;

// The moment all three sample forms of 6 Nov 1994 name.
constexpr sys_seconds kExample = sys_days{1994y / November / 6} + 8h + 49min + 37s;

TEST(HttpDateTest, AllThreeFormsAreReadAndOnlyRealDates) {
  struct Case {
    const char* text;
    std::optional<sys_seconds> time;
  };
  // The RFC 850 row relies on FullYear: "94" means 1994 only while the current year is below 2044.
  // The nullopt rows each break one rule: an hour of 24, a minute of 60, a zone other than GMT,
  // trailing text, a one-digit day, a lower-case month, a sign, an unpadded asctime day, or empty
  // text.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kExample},
      {"Sun Nov  6 08:49:37 1994", kExample},
      {"Thu, 01 Jan 1970 00:00:00 GMT", sys_seconds{}},
      {"Tue, 29 Feb 2028 23:59:59 GMT", sys_days{2028y / February / 29} + 23h + 59min + 59s},
      {"Sat, 29 Feb 2025 10:00:00 GMT", std::nullopt},  // not a leap year
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:+7 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(devportal::ParseHttpDate(c.text), c.time) << c.text;
}

TEST(HttpDateTest, WrittenAsFixdateAndReadBack) {
  struct Case {
    sys_seconds time;
    const char* text;
  };
  const Case cases[] = {
      {kExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {sys_seconds{}, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {sys_days{2028y / February / 29} + 7s, "Tue, 29 Feb 2028 00:00:07 GMT"},
      {sys_days{2026y / December / 31} + 23h + 59min + 59s, "Thu, 31 Dec 2026 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devportal::FormatHttpDate(c.time), c.text);
    // Round trip: the written text must parse back to the exact same second.
    EXPECT_EQ(devportal::ParseHttpDate(devportal::FormatHttpDate(c.time)), c.time) << c.text;
  }
}

}  // namespace
