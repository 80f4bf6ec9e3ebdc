#pragma once
// Puts the process in a locale whose decimal separator is a comma (de_DE.UTF-8), as a window toolkit does when
// it adopts the user's locale, and puts the previous locale back afterwards. For tests of text that must read
// and write the same whatever the process locale is.
//
// Machines here carry only the C and POSIX locales, so the first use compiles de_DE.UTF-8 from the sources of
// Debian's `locales` package (localedef) into a folder that lives as long as the process. The locale is
// process-wide: use it only while no other thread formats or parses text.

#include <string>

namespace vztest {

class ScopedCommaDecimalLocale {
 public:
  ScopedCommaDecimalLocale();
  ~ScopedCommaDecimalLocale();
  ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
  ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

  // Whether the comma locale is in force (false when it could not be built; the reason is in Problem()).
  bool Active() const { return active_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string previous_;
  bool active_ = false;
  std::string problem_;
};

}  // namespace vztest
